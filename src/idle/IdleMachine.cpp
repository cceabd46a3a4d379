#include "idle/IdleMachine.h"

namespace qs::idle {

bool IdleMachine::WantsShow() const {
    if (State_.Stopping || State_.Locked) return false;
    if (State_.Manual) return true;
    return State_.UserIdle && !State_.Spent && !State_.Inhibited;
}

void IdleMachine::EndRunningShow(std::vector<Command>& out) {
    if (State_.Show != ShowState::Running) return;
    State_.Show = ShowState::Ending;
    out.push_back(Command::EndShow);
}

// A show still ending is waited for: the next one starts when it has exited. A show asked for
// while the user is active has no Idle behind it, so the source is told to report the next input.
void IdleMachine::StartIfWanted(std::vector<Command>& out) {
    if (State_.Show != ShowState::None || !WantsShow()) return;
    State_.Show = ShowState::Running;
    State_.Spent = true;
    out.push_back(Command::StartShow);
    if (State_.Manual && !State_.UserIdle) out.push_back(Command::WatchInput);
}

std::vector<Command> IdleMachine::Handle(Event event) {
    std::vector<Command> out;
    IdleState& s = State_;
    switch (event) {
        case Event::Idle:
            s.UserIdle = true;
            s.Spent = false;
            StartIfWanted(out);
            break;
        case Event::Active:
            s.UserIdle = false;
            s.Manual = false;
            EndRunningShow(out);
            break;
        case Event::InhibitOn:
            // A show already running stays: the user is away, and it covers the player anyway.
            s.Inhibited = true;
            break;
        case Event::InhibitOff:
            if (!s.Inhibited) break;
            s.Inhibited = false;
            // Count the idle time afresh from the release, as the compositor does for its own
            // inhibitors, rather than starting the show the moment a video ends.
            if (s.UserIdle && s.Show == ShowState::None) {
                s.UserIdle = false;
                out.push_back(Command::RearmIdle);
            }
            break;
        case Event::LockOn:
            s.Locked = true;
            s.Manual = false;
            EndRunningShow(out);
            break;
        case Event::LockOff:
            if (!s.Locked) break;
            s.Locked = false;
            s.UserIdle = false;
            out.push_back(Command::RearmIdle);
            break;
        case Event::Activate:
            if (s.Locked || s.Stopping) break;
            s.Manual = true;
            StartIfWanted(out);
            break;
        case Event::Deactivate:
            s.Manual = false;
            s.Spent = true;
            EndRunningShow(out);
            break;
        case Event::ShowExited:
            // A show that ends by itself (a key it caught, a crash) is not restarted in the same
            // idle period; a show we ended may make way for one wanted since.
            if (s.Show == ShowState::Running) s.Manual = false;
            s.Show = ShowState::None;
            if (s.Stopping) {
                out.push_back(Command::Quit);
                break;
            }
            StartIfWanted(out);
            break;
        case Event::KillDeadline:
            if (s.Show == ShowState::Ending) out.push_back(Command::KillShow);
            break;
        case Event::Stop:
            if (s.Stopping) break;
            s.Stopping = true;
            s.Manual = false;
            if (s.Show == ShowState::None) {
                out.push_back(Command::Quit);
            } else {
                EndRunningShow(out);
            }
            break;
    }
    return out;
}

const char* EventName(Event event) {
    static constexpr const char* kNames[] = {"Idle",     "Active",     "InhibitOn",  "InhibitOff",
                                             "LockOn",   "LockOff",    "Activate",   "Deactivate",
                                             "ShowExited", "KillDeadline", "Stop"};
    return kNames[static_cast<int>(event)];
}

const char* CommandName(Command command) {
    static constexpr const char* kNames[] = {"StartShow", "EndShow", "KillShow", "RearmIdle", "WatchInput", "Quit"};
    return kNames[static_cast<int>(command)];
}

std::string Describe(const IdleState& s) {
    if (s.Show == ShowState::Running) return "show";
    if (s.Show == ShowState::Ending) return "ending";
    if (s.Locked) return "locked";
    if (s.Inhibited && s.UserIdle) return "inhibited";
    return s.UserIdle ? "idle" : "active";
}

}  // namespace qs::idle
