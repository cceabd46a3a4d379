#pragma once
// The idle host's decisions: when the show starts, when it is asked to end and when it is killed.
// Plain data in, commands out; the program that feeds it owns the clock, the processes and the
// buses. Single-threaded: one caller at a time.
#include <string>
#include <vector>

namespace qs::idle {

enum class Event {
    Idle,          // the idle source: no input for the timeout
    Active,        // the idle source: input again
    InhibitOn,     // some inhibitor holds (a player, a browser, logind, the desktop)
    InhibitOff,    // no inhibitor holds any more
    LockOn,        // the desktop's lock screen came up
    LockOff,       // unlocked
    Activate,      // asked to start the show now
    Deactivate,    // asked to end the show now
    ShowExited,    // the show process ended (by itself, crashed, or as asked)
    KillDeadline,  // the grace time after SIGTERM is over
    Stop,          // the daemon itself is asked to end
};

enum class Command {
    StartShow,  // start SHOW /s
    EndShow,    // send SIGTERM and arm the kill deadline
    KillShow,   // send SIGKILL
    RearmIdle,  // restart the idle source's count from now (the next Idle comes after the full timeout)
    WatchInput, // have the idle source report the next input though it reported no Idle (a show asked for)
    Quit,       // nothing is running any more: the daemon may leave
};

enum class ShowState { None, Running, Ending };

struct IdleState {
    bool UserIdle = false;
    bool Inhibited = false;
    bool Locked = false;
    bool Manual = false;    // the running show was asked for, not started by idleness
    bool Spent = false;     // this idle period already had its show
    bool Stopping = false;  // the daemon is ending
    ShowState Show = ShowState::None;
};

class IdleMachine {
public:
    // The commands to carry out, in order, for one event.
    std::vector<Command> Handle(Event event);
    const IdleState& State() const { return State_; }

private:
    bool WantsShow() const;
    void EndRunningShow(std::vector<Command>& out);
    void StartIfWanted(std::vector<Command>& out);

    IdleState State_;
};

const char* EventName(Event event);
const char* CommandName(Command command);
// "idle", "active", "inhibited", "locked", "show", "ending": what --status prints as the state.
std::string Describe(const IdleState& state);

}  // namespace qs::idle
