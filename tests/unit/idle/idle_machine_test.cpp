/*
 * Runs fixed sequences of events through an idle machine and checks the commands it gives back
 * after each one, then the state it ends in. Each row of the table at the end becomes a test of
 * its own with a fresh machine, so the rows share nothing. Within a row order is everything: the
 * machine remembers what came before, and the same event gives different commands depending on it.
 * No process or clock takes part; a show's exit and the kill deadline arrive as ordinary events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idle/IdleMachine.h"

namespace qs::idle {
namespace {

using E = Event;

// One sequence of events and every command they give, written "Event>Command,Command".
struct SequenceCase {
    const char* Label;
    std::vector<Event> Events;
    // An empty string says the event must give no command. Order counts too:
    // "StartShow,WatchInput" fails if the two come the other way round.
    std::vector<std::string> Expected;  // per event, its commands joined by ','
    // Shows what the commands cannot: two rows finish with Quit when the show exits, one as "idle"
    // and one as "active", because input came before the Stop in the second.
    std::string FinalState;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of SequenceCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.Label; }

// Makes one string of a command list, so that a single comparison covers names, number and order.
// An empty list becomes an empty string.
std::string Joined(const std::vector<Command>& commands) {
    std::string out;
    for (const Command c : commands) {
        if (!out.empty()) out += ',';
        out += CommandName(c);
    }
    return out;
}

class Sequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequences, GiveTheirCommands) {
    const SequenceCase& c = GetParam();
    // Has to stop the case here: the loop indexes both vectors with one counter, and a shorter
    // Expected would be read past its end.
    ASSERT_EQ(c.Events.size(), c.Expected.size()) << "the case is malformed";
    IdleMachine machine;
    for (size_t i = 0; i < c.Events.size(); ++i)
        EXPECT_EQ(Joined(machine.Handle(c.Events[i])), c.Expected[i])
            << "event " << i << " (" << EventName(c.Events[i]) << ")";
    EXPECT_EQ(Describe(machine.State()), c.FinalState);
}

// A show asked for while the old one is ending has to wait: with Idle, Active, Activate,
// ShowExited the request gives nothing at once, and StartShow,WatchInput comes with the exit.
// WatchInput goes with a manual start made while the user is active; after InhibitOn and Idle the
// same Activate gives StartShow alone. The Label becomes the test's name through the lambda at the
// end, so it must be unique and hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    IdleHost, Sequences,
    ::testing::Values(
        SequenceCase{"idle_starts_input_ends",
                     {E::Idle, E::Active, E::ShowExited},
                     {"StartShow", "EndShow", ""},
                     "active"},
        SequenceCase{"comes_back_next_idle",
                     {E::Idle, E::Active, E::ShowExited, E::Idle},
                     {"StartShow", "EndShow", "", "StartShow"},
                     "show"},
        SequenceCase{"input_before_idle_does_nothing", {E::Active, E::Active}, {"", ""}, "active"},
        SequenceCase{"repeated_idle_starts_one_show", {E::Idle, E::Idle}, {"StartShow", ""}, "show"},
        // A crash or a key the show caught itself: no restart until the next idle period.
        SequenceCase{"show_ending_by_itself_not_restarted",
                     {E::Idle, E::ShowExited, E::Active, E::Idle},
                     {"StartShow", "", "", "StartShow"},
                     "show"},
        SequenceCase{"stubborn_show_killed",
                     {E::Idle, E::Active, E::KillDeadline, E::ShowExited},
                     {"StartShow", "EndShow", "KillShow", ""},
                     "active"},
        SequenceCase{"deadline_after_exit_ignored",
                     {E::Idle, E::Active, E::ShowExited, E::KillDeadline},
                     {"StartShow", "EndShow", "", ""},
                     "active"},
        SequenceCase{"inhibitor_keeps_show_away",
                     {E::InhibitOn, E::Idle, E::Active, E::Idle},
                     {"", "", "", ""},
                     "inhibited"},
        // The idle count restarts at the release; the show comes with the next Idle.
        SequenceCase{"release_while_idle_rearms",
                     {E::InhibitOn, E::Idle, E::InhibitOff, E::Idle},
                     {"", "", "RearmIdle", "StartShow"},
                     "show"},
        SequenceCase{"release_while_active_needs_no_rearm",
                     {E::InhibitOn, E::InhibitOff, E::InhibitOff, E::Idle},
                     {"", "", "", "StartShow"},
                     "show"},
        SequenceCase{"inhibitor_taken_during_show_leaves_it",
                     {E::Idle, E::InhibitOn, E::Active, E::ShowExited},
                     {"StartShow", "", "EndShow", ""},
                     "active"},
        SequenceCase{"lock_ends_show_and_blocks_idle",
                     {E::Idle, E::LockOn, E::ShowExited, E::Active, E::Idle, E::Activate},
                     {"StartShow", "EndShow", "", "", "", ""},
                     "locked"},
        SequenceCase{"unlock_rearms_then_idle_starts",
                     {E::LockOn, E::Idle, E::LockOff, E::Idle},
                     {"", "", "RearmIdle", "StartShow"},
                     "show"},
        SequenceCase{"activate_ignores_inhibitor",
                     {E::InhibitOn, E::Activate, E::Activate},
                     {"", "StartShow,WatchInput", ""},
                     "show"},
        // Asked for while the user is active: no Idle precedes the input that ends it.
        SequenceCase{"manual_show_ended_by_input",
                     {E::Activate, E::Active, E::ShowExited},
                     {"StartShow,WatchInput", "EndShow", ""},
                     "active"},
        SequenceCase{"manual_show_ended_by_input_after_idle",
                     {E::Activate, E::Idle, E::Active, E::ShowExited},
                     {"StartShow,WatchInput", "", "EndShow", ""},
                     "active"},
        // Asked for while idle (an inhibitor held it back): the source reports the input anyway.
        SequenceCase{"activate_while_idle_needs_no_watch",
                     {E::InhibitOn, E::Idle, E::Activate, E::Active},
                     {"", "", "StartShow", "EndShow"},
                     "ending"},
        SequenceCase{"activate_while_ending_starts_and_watches_after_exit",
                     {E::Idle, E::Active, E::Activate, E::ShowExited},
                     {"StartShow", "EndShow", "", "StartShow,WatchInput"},
                     "show"},
        SequenceCase{"manual_show_exiting_is_not_restarted",
                     {E::Activate, E::ShowExited},
                     {"StartShow,WatchInput", ""},
                     "active"},
        SequenceCase{"deactivate_holds_until_next_idle",
                     {E::Idle, E::Deactivate, E::ShowExited, E::Active, E::Idle},
                     {"StartShow", "EndShow", "", "", "StartShow"},
                     "show"},
        // Idle again before the old show has gone: the new one waits for its exit.
        SequenceCase{"idle_while_ending_starts_after_exit",
                     {E::Idle, E::Active, E::Idle, E::ShowExited},
                     {"StartShow", "EndShow", "", "StartShow"},
                     "show"},
        SequenceCase{"stop_with_show_ends_it_then_quits",
                     {E::Idle, E::Stop, E::Idle, E::KillDeadline, E::ShowExited},
                     {"StartShow", "EndShow", "", "KillShow", "Quit"},
                     "idle"},
        SequenceCase{"stop_without_show_quits", {E::Stop, E::Stop, E::Activate}, {"Quit", "", ""}, "active"},
        SequenceCase{"stop_while_ending_waits",
                     {E::Idle, E::Active, E::Stop, E::ShowExited},
                     {"StartShow", "EndShow", "", "Quit"},
                     "active"}),
    [](const auto& info) { return std::string(info.param.Label); });

}  // namespace
}  // namespace qs::idle
