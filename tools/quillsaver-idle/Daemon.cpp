#include "Daemon.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

#include "DesktopInhibitors.h"
#include "MutterIdleSource.h"
#include "ScreenSaverService.h"
#include "WaylandIdleSource.h"

namespace qs::idle {

namespace {

// xscreensaver's grace too: a show that has not ended 3 s after SIGTERM is killed.
constexpr int kKillAfterMs = 3000;

void Say(const QString& line) {
    std::fprintf(stderr, "quillsaver-idle: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// GNOME and KDE serve org.freedesktop.ScreenSaver themselves (their lock screen and blanking read
// its inhibitors). Started before their service is up, we would hold the name and keep it from
// them, so on those desktops it is never taken.
bool DesktopServesScreenSaver() {
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    for (const QString& desktop : desktops)
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0 ||
            desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

Daemon::Daemon(DaemonOptions options) : Options_(std::move(options)), Bus_(QDBusConnection::sessionBus()) {
    KillTimer_.setSingleShot(true);
    KillTimer_.setInterval(kKillAfterMs);
    // A coarse timer may fire up to 5 % early: the show is owed its full three seconds.
    KillTimer_.setTimerType(Qt::PreciseTimer);
    connect(&KillTimer_, &QTimer::timeout, this, [this] { Feed(Event::KillDeadline); });
}

Daemon::~Daemon() = default;

bool Daemon::Start() {
    if (Bus_.isConnected()) {
        const auto reply = Bus_.interface()->registerService(kControlService, QDBusConnectionInterface::DontQueueService,
                                                             QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            Say(QStringLiteral("another quillsaver-idle already runs in this session (it owns %1)").arg(kControlService));
            return false;
        }
        Bus_.registerObject(kControlPath, this, QDBusConnection::ExportAllSlots);

        ScreenSaver_ = new ScreenSaverService(Bus_, this);
        if (!DesktopServesScreenSaver() && ScreenSaver_->Claim()) {
            connect(ScreenSaver_, &ScreenSaverService::HeldChanged, this, &Daemon::OnScreenSaverHeldChanged);
            connect(ScreenSaver_, &ScreenSaverService::UserActivity, this, [this] { Feed(Event::Active); });
        } else {
            delete ScreenSaver_;
            ScreenSaver_ = nullptr;
        }
        // The desktop's lock screen, under either name; our own service never sends it.
        for (const QString& interface : {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")})
            Bus_.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                         SLOT(OnLockActiveChanged(QDBusMessage)));
    } else {
        Say(QStringLiteral("no session bus: --activate, --status and inhibitors taken over D-Bus are not available"));
    }
    Desktop_ = new DesktopInhibitors(Bus_, QDBusConnection::systemBus(), this);
    connect(Desktop_, &DesktopInhibitors::Answered, this, &Daemon::OnInhibitorsAnswered);
    connect(Desktop_, &DesktopInhibitors::Changed, this, [this] { Desktop_->Query(); });

    PickSource();
    Say(QStringLiteral("show %1 after %2 s idle; idle source: %3%4")
            .arg(Options_.Show)
            .arg(Options_.TimeoutMs / 1000.0)
            .arg(Source_ ? Source_->Name() : QStringLiteral("none"))
            .arg(ScreenSaver_ ? QStringLiteral("; serving org.freedesktop.ScreenSaver inhibitors") : QString()));
    return true;
}

// The first source the session offers: the compositor's protocols, then GNOME's monitor.
void Daemon::PickSource() {
    QString waylandWhy, gnomeWhy;
    if (auto wayland = WaylandIdleSource::Connect(Options_.TimeoutMs, waylandWhy)) {
        Source_ = std::move(wayland);
    } else if (auto mutter = MutterIdleSource::Connect(Bus_, Options_.TimeoutMs, gnomeWhy)) {
        Source_ = std::move(mutter);
    } else {
        Say(QStringLiteral("no idle source (%1; %2): only quillsaver-idle --activate starts the show")
                .arg(waylandWhy, gnomeWhy));
        return;
    }
    // Queued: a source may speak from inside its own dispatch, where it must not be re-armed.
    connect(Source_.get(), &IdleSource::Idle, this, &Daemon::OnSourceIdle, Qt::QueuedConnection);
    connect(Source_.get(), &IdleSource::Active, this, [this] {
        IdlePending_ = false;
        Feed(Event::Active);
    }, Qt::QueuedConnection);
    connect(Source_.get(), &IdleSource::Lost, this, [this](const QString& why) {
        Say(why + QStringLiteral(": ending"));
        ExitCode_ = 1;
        Stop();
    }, Qt::QueuedConnection);
}

void Daemon::OnSourceIdle() {
    Say(QStringLiteral("the session is idle"));
    IdlePending_ = true;
    Desktop_->Query();
}

void Daemon::OnInhibitorsAnswered(bool inhibited, const QStringList& holders) {
    DesktopHeld_ = inhibited;
    DesktopHolders_ = holders;
    UpdateInhibited();
    if (IdlePending_) {
        IdlePending_ = false;
        Feed(Event::Idle);
    }
}

void Daemon::UpdateInhibited() {
    const bool held = DesktopHeld_ || (ScreenSaver_ && ScreenSaver_->Held());
    if (held != Machine_.State().Inhibited) Say(held ? QStringLiteral("inhibited") : QStringLiteral("no inhibitor holds"));
    Feed(held ? Event::InhibitOn : Event::InhibitOff);
}

// When the last player lets go while the desktop's last answer held, the desktop is asked again
// rather than keeping the show away on that answer, should a change of its have gone unannounced.
void Daemon::OnScreenSaverHeldChanged() {
    UpdateInhibited();
    if (!ScreenSaver_->Held() && DesktopHeld_) Desktop_->Query();
}

void Daemon::OnLockActiveChanged(const QDBusMessage& message) {
    if (message.service() == Bus_.baseService() || message.arguments().isEmpty()) return;
    const bool locked = message.arguments().constFirst().toBool();
    Say(locked ? QStringLiteral("the lock screen is up") : QStringLiteral("unlocked"));
    Feed(locked ? Event::LockOn : Event::LockOff);
}

void Daemon::Feed(Event event) {
    for (const Command command : Machine_.Handle(event)) Execute(command);
    if (ScreenSaver_) ScreenSaver_->SetShowActive(Machine_.State().Show != ShowState::None);
}

void Daemon::Execute(Command command) {
    switch (command) {
        case Command::StartShow:
            StartShow();
            break;
        case Command::EndShow:
            Say(QStringLiteral("ending the show"));
            if (Show_) Show_->terminate();
            KillTimer_.start();
            break;
        case Command::KillShow:
            Say(QStringLiteral("the show did not end within 3 s of SIGTERM: killed"));
            if (Show_) Show_->kill();
            break;
        case Command::RearmIdle:
            if (Source_) Source_->Rearm();
            break;
        case Command::WatchInput:
            if (Source_) Source_->WatchInput();
            break;
        case Command::Quit:
            QCoreApplication::exit(ExitCode_);
            break;
    }
}

// The show inherits the session's environment and our standard output and error.
void Daemon::StartShow() {
    auto* show = new QProcess(this);
    Show_ = show;
    show->setProgram(Options_.Show);
    show->setArguments({QStringLiteral("/s")});
    show->setProcessChannelMode(QProcess::ForwardedChannels);
    show->setInputChannelMode(QProcess::ForwardedInputChannel);
    // Should the idle host die without ending it (SIGKILL, a crash), the show goes too rather than
    // staying on screen with no one to end it on input.
    show->setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);  // it died before the request took hold
    });
    const auto exited = [this, show] {
        if (Show_ != show) return;
        Show_ = nullptr;
        KillTimer_.stop();
        show->deleteLater();
        Feed(Event::ShowExited);
    };
    connect(show, &QProcess::finished, this, exited, Qt::QueuedConnection);
    connect(show, &QProcess::errorOccurred, this, [show, exited](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        Say(QStringLiteral("cannot start %1: %2").arg(show->program(), show->errorString()));
        exited();
    }, Qt::QueuedConnection);
    show->start();
    Say(QStringLiteral("started %1 /s").arg(Options_.Show));
}

void Daemon::Stop() { Feed(Event::Stop); }

void Daemon::Activate() { Feed(Event::Activate); }

void Daemon::Deactivate() { Feed(Event::Deactivate); }

QString Daemon::Status() {
    const IdleState& s = Machine_.State();
    QStringList holders = DesktopHolders_;
    if (ScreenSaver_) holders << ScreenSaver_->Holders();
    return QStringLiteral("source: %1\nshow: %2\ntimeout: %3 s\nstate: %4\ninhibited: %5\n")
        .arg(Source_ ? Source_->Name() : QStringLiteral("none"), Options_.Show)
        .arg(Options_.TimeoutMs / 1000.0)
        .arg(QString::fromStdString(Describe(s)),
             s.Inhibited ? QStringLiteral("yes (%1)").arg(holders.join(QStringLiteral(", "))) : QStringLiteral("no"));
}

}  // namespace qs::idle
