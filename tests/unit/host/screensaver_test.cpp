/*
 * Drives TScreenSaver through its launch modes against a host window that does nothing but write
 * down the calls it gets. Event handlers write to the same log, so one string shows how events and
 * window calls interleave. Each test builds a request from command-line arguments, sets
 * properties, then calls Loaded or ActivateMainSaver and compares the log. Properties must be set
 * before those calls, since they are read during the set-up.
 */
#include <gtest/gtest.h>

#include "host/ScreenSaver.h"

namespace qs {
namespace {

// Each call appends one word and a trailing space, so the expected strings end in a space too. The
// saver gets a reference to the host, which therefore has to be declared first and outlive it.
class RecordingHost : public SaverHostWindow {
public:
    void MakeFullScreen(bool maximize, bool borderless, bool onTop) override {
        // std::to_string turns a bool into 1 or 0, so fullscreen(110) means maximized and
        // borderless but not on top.
        log += "fullscreen(" + std::to_string(maximize) + std::to_string(borderless) + std::to_string(onTop) + ") ";
    }
    bool EmbedInto(uint64_t id) override {
        log += "embed(" + std::to_string(id) + ") ";
        return embedWorks;
    }
    void SizeToScreen() override { log += "size "; }
    void ShowCursorCounted(bool show) override { log += show ? "cursor+ " : "cursor- "; }
    void ShowConfigPanel() override { log += "panel "; }
    void ShowInfoMessage(const std::string&) override { log += "info "; }
    void RequestTermination() override { log += "terminate "; }

    std::string log;
    bool embedWorks = true;
};

// `xs` is a second source for the window id, beside the arguments. It may be decimal or
// hexadecimal: "0x2a" ends up as embed(42).
LaunchRequest Request(std::vector<std::string> args, const char* xs = nullptr) {
    return DecideLaunch("walk", "/opt/walk", args, xs);
}

void RecordEvents(TScreenSaver& ss, std::string& log) {
    // The handlers keep a reference to the log and write to it whenever an event fires, so the
    // string must live as long as the saver.
    auto rec = [&log](const char* name) { return [&log, name](TScreenSaver&) { log += std::string(name) + " "; }; };
    ss.OnBeforePreviewActive = rec("BeforePreview");
    ss.OnPreviewActive = rec("Preview");
    ss.OnBeforeMainSaverActive = rec("BeforeMain");
    ss.OnMainSaverActive = rec("Main");
    ss.OnBeforeConfigBoxActive = rec("BeforeConfig");
    ss.OnConfigBoxActive = rec("Config");
    ss.OnBeforePasswordSet = rec("BeforePassword");
    ss.OnPasswordSet = rec("Password");
}

TEST(TScreenSaver, EachModeRaisesItsEventsAroundItsSetUp) {
    struct Case {
        std::vector<std::string> Args;
        const char* Xs;
        ConfigBoxStyle Style;
        std::string Expected;
    } cases[] = {
        {{"/s"}, nullptr, ConfigBoxStyle::Panel, "BeforeMain cursor- fullscreen(111) Main "},
        {{"--root"}, "0x2a", ConfigBoxStyle::Panel, "BeforeMain cursor- embed(42) Main "},
        {{"/p", "77"}, nullptr, ConfigBoxStyle::Panel, "BeforePreview size embed(77) Preview "},
        {{"/p", "-1"}, nullptr, ConfigBoxStyle::Panel, "BeforePreview Preview "},
        {{"/c"}, nullptr, ConfigBoxStyle::Panel, "BeforeConfig panel Config "},
        {{}, nullptr, ConfigBoxStyle::MessageDlg, "BeforeConfig info Config terminate Config "},
        {{"/a", "5"}, nullptr, ConfigBoxStyle::Panel, "BeforePassword Password terminate "},
    };
    // In the table, a preview id of -1 gives the two preview events with no sizing or embedding.
    // The message style raises Config twice, before and after it asks for termination; the panel
    // style raises it once and keeps running.
    for (const auto& c : cases) {
        RecordingHost host;
        {
            // The inner scope destroys the saver while the host is still alive, so what its
            // destructor does lands in the log. The cursor is shown again even in modes that never
            // hid it.
            TScreenSaver ss(host, Request(c.Args, c.Xs));
            RecordEvents(ss, host.log);
            ss.AutoEnable = true;
            ss.ConfigurationBoxStyle = c.Style;
            ss.HasConfigurationBoxPanel = c.Style == ConfigBoxStyle::Panel;
            ss.Loaded();
            EXPECT_EQ(host.log, c.Expected) << c.Args.size();
            host.log.clear();
        }
        EXPECT_EQ(host.log, "cursor+ ") << "the host's release shows the cursor once";
    }
}

TEST(TScreenSaver, WithoutPanelTheMessageStyleIsUsed) {
    RecordingHost host;
    TScreenSaver ss(host, Request({"/c"}));
    // The panel style is asked for while HasConfigurationBoxPanel keeps its default. Loaded then
    // changes the property itself, not just the behaviour.
    ss.ConfigurationBoxStyle = ConfigBoxStyle::Panel;
    ss.Loaded();
    EXPECT_EQ(ss.ConfigurationBoxStyle, ConfigBoxStyle::MessageDlg);
    EXPECT_NE(host.log.find("info"), std::string::npos);
}

TEST(TScreenSaver, AutoEnableOffWaitsForTheForm) {
    RecordingHost host;
    TScreenSaver ss(host, Request({"/s"}));
    ss.AutoEnable = false;
    ss.Loaded();
    EXPECT_EQ(host.log, "");
}

TEST(TScreenSaver, PropertiesSwitchTheSetUpOff) {
    RecordingHost host;
    TScreenSaver ss(host, Request({"/s"}));
    ss.AutoMouseHide = false;
    ss.AutoOnTop = false;
    ss.ActivateMainSaver();
    // With AutoMouseHide off there is no "cursor-" entry, and AutoOnTop off clears the third
    // digit.
    EXPECT_EQ(host.log, "fullscreen(110) ");
    host.log.clear();
    ss.MainScreenSaver = false;
    ss.ActivateMainSaver();
    EXPECT_EQ(host.log, "");
}

TEST(TScreenSaver, FailedEmbeddingFallsBackToFullScreen) {
    RecordingHost host;
    host.embedWorks = false;
    TScreenSaver ss(host, Request({"/s"}, "123"));
    ss.ActivateMainSaver();
    // Embedding is tried first and its false result leads to the full-screen call. The cursor is
    // hidden once, before either attempt.
    EXPECT_EQ(host.log, "cursor- embed(123) fullscreen(111) ");
    EXPECT_FALSE(ss.Embedded());
}

TEST(TScreenSaver, VerifyPasswordAlwaysLetsCloseAndShowsCursor) {
    RecordingHost host;
    TScreenSaver ss(host, Request({"/s"}));
    EXPECT_EQ(ss.ModeLetter(), "S");
    EXPECT_TRUE(ss.VerifyPassword());
    EXPECT_EQ(host.log, "cursor+ ");
}

}  // namespace
}  // namespace qs
