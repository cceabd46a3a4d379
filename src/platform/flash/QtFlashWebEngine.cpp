// Flash players on Qt WebEngine: Ruffle (WebAssembly) runs in a web view embedded in the media
// panel. The page, Ruffle's files and the movie come through our own URL scheme; every other
// request is blocked, so a movie reaches neither the network nor other files.
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/MediaPanel.h"
#include "platform/ModulePlaces.h"
#include "platform/flash/FlashModule.h"
#include "platform/flash/SwfEndWatch.h"

namespace qs {
namespace {

const QByteArray kScheme = QByteArrayLiteral("qsflash");
const QString kPageUrl = QStringLiteral("qsflash://app/index.html");
constexpr int kPollInterval = 100;
constexpr int kOutOfSight = 64;  // pixels between a hidden view and the panel's area

// The page that hosts Ruffle. Its functions are the player's operations; qsRootPlaying() reads
// whether the movie's main timeline still plays from the watch the movie is served with
// (SwfEndWatch.h). A movie without it (LZMA-compressed, older than version 6) has the "Play"
// tick of Ruffle's context menu read instead (built in a hidden overlay and closed at once), in
// the one language the page has. The page reaches nothing but our scheme: no fetch, XHR or
// WebSocket elsewhere (its content security policy), no WebRTC.
constexpr char kPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="connect-src qsflash: data: blob:">
<style>html,body{margin:0;padding:0;width:100%;height:100%;overflow:hidden;background:#000}
ruffle-player{display:block;width:100%;height:100%}</style>
<script>
// One language whatever the viewer's: Ruffle's texts (its menu's captions) follow it.
Object.defineProperty(Navigator.prototype, "language", {get: () => "en-US"});
Object.defineProperty(Navigator.prototype, "languages", {get: () => Object.freeze(["en-US"])});
for (const name of ["RTCPeerConnection", "webkitRTCPeerConnection", "RTCDataChannel", "WebSocket", "WebTransport",
                    "EventSource"])
  delete window[name];
// This engine's fetch() does not reach custom schemes; Ruffle's code and the movie come by XHR.
(function () {
  const nativeFetch = window.fetch.bind(window);
  window.fetch = function (input, init) {
    const url = typeof input === "string" ? input : (input instanceof URL ? input.href : input.url);
    if (!url.startsWith("qsflash:")) return nativeFetch(input, init);
    return new Promise((resolve, reject) => {
      const x = new XMLHttpRequest();
      x.open("GET", url);
      x.responseType = "arraybuffer";
      x.onload = () => resolve(new Response(x.response, {status: 200, headers:
          {"Content-Type": x.getResponseHeader("Content-Type") || "application/octet-stream"}}));
      x.onerror = () => reject(new TypeError("cannot load " + url));
      x.send();
    });
  };
})();
window.RufflePlayer = {config: {publicPath: "qsflash://app/ruffle/", polyfills: false, autoplay: "on",
  unmuteOverlay: "hidden", splashScreen: false, letterbox: "off", allowNetworking: "none",
  openUrlMode: "deny", allowScriptAccess: false, warnOnUnsupportedContent: false,
  showSwfDownload: false, upgradeToHttps: false, logLevel: "error"}};
</script>
<script src="qsflash://app/ruffle/ruffle.js"></script>
</head><body><script>
const END_WATCH = "qsEndWatch:";
let player = null, state = "none", wantPlay = true, watched = false, stoodStill = null;
function qsDrop() { if (player) { player.remove(); player = null; } state = "none"; wantPlay = true; stoodStill = null; }
function qsLoad(withWatch) {
  qsDrop();
  watched = withWatch;
  state = "loading";
  player = window.RufflePlayer.newest().createPlayer();
  document.body.appendChild(player);
  const hide = document.createElement("style");
  hide.textContent = "#context-menu-overlay{visibility:hidden!important}";
  player.shadowRoot.appendChild(hide);
  const mine = player;
  player.load({url: "qsflash://app/movie.swf"}).then(
      () => {
        if (player !== mine) return;
        state = "loaded";
        mine.traceObserver = (message) => {
          if (player === mine && typeof message === "string" && message.startsWith(END_WATCH))
            stoodStill = message.slice(END_WATCH.length) === "true";
        };
        if (!wantPlay) player.pause();
      },
      () => { if (player === mine) state = "failed"; });
}
function qsPlay() { wantPlay = true; if (player) player.play(); }
function qsStop() { wantPlay = false; if (player) player.pause(); }
function qsRootPlaying() {
  if (!player || state === "none" || state === "failed") return false;
  if (player.shadowRoot.getElementById("panic")) return false;
  if (state !== "loaded" || player.readyState !== 2) return true;
  if (!player.isPlaying) return false;
  const metadata = player.metadata;
  // A movie of one frame plays until its display time ends.
  if (metadata && metadata.numFrames <= 1) return true;
  if (watched) return stoodStill !== true;
  player.shadowRoot.getElementById("container").dispatchEvent(
      new MouseEvent("contextmenu", {bubbles: true, cancelable: true, composed: true}));
  const items = [...player.shadowRoot.querySelectorAll("#context-menu .menu-item")];
  document.documentElement.dispatchEvent(new MouseEvent("click"));
  const play = items.find(li => li.dataset.text === "Play");
  return play ? play.classList.contains("checked") : true;
}
// Ruffle fetches and compiles its WebAssembly for its first player: a movie of one empty frame
// (1 x 1 pixel) has that done before the first real movie comes.
(function () {
  const warm = window.RufflePlayer.newest().createPlayer();
  warm.style.cssText = "position:absolute;left:0;top:0;width:100%;height:100%";
  document.body.appendChild(warm);
  const done = () => setTimeout(() => warm.remove(), 500);
  warm.load({data: new Uint8Array([0x46, 0x57, 0x53, 10, 20, 0, 0, 0, 0x28, 0x28, 0x0A, 0x00,
                                   0x00, 12, 1, 0, 0x40, 0x00, 0x00, 0x00])}).then(done, done);
})();
</script></body></html>
)html";

// Ruffle's folder: beside the program (the build, a show kept beside its player), else where the
// player is installed (an installed show lives in the user's data folder, away from the player);
// only a place no one but the user or root can have written. Empty when none has ruffle.js;
// `looked` then says where it was looked for.
QString RuffleFolder(std::string& looked) {
    const std::string folder = FirstTrustedPlace(DataPlaces("ruffle"), "ruffle.js", looked);
    return folder.empty() ? QString() : QDir::cleanPath(QString::fromStdString(folder));
}

QByteArray ContentType(const QString& name) {
    if (name.endsWith(QLatin1String(".wasm"))) return QByteArrayLiteral("application/wasm");
    if (name.endsWith(QLatin1String(".js"))) return QByteArrayLiteral("text/javascript");
    return QByteArrayLiteral("application/octet-stream");
}

// Serves the page, the files of the Ruffle folder and the current movie; nothing else.
class FlashSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    FlashSchemeHandler(QString folder, QSet<QString> files, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), folder_(std::move(folder)), files_(std::move(files)) {}

    // The movie the page asks for next; whether it carries the watch of its end. It is read here,
    // once: a movie that cannot be read fails when the page asks for it.
    bool SetMovie(const QString& path) {
        QFile file(path);
        movie_ = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return AddEndWatch(movie_);
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        const QString path = url.path();
        if (url.host() != QLatin1String("app")) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        if (path == QLatin1String("/index.html")) {
            auto* page = new QBuffer(job);
            page->setData(kPage, sizeof kPage - 1);
            page->open(QIODevice::ReadOnly);
            return job->reply(QByteArrayLiteral("text/html"), page);
        }
        if (path == QLatin1String("/movie.swf")) return ServeMovie(job);
        const QString prefix = QStringLiteral("/ruffle/");
        if (path.startsWith(prefix) && files_.contains(path.mid(prefix.size())))
            return Serve(job, folder_ + QLatin1Char('/') + path.mid(prefix.size()), ContentType(path));
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }

private:
    void ServeMovie(QWebEngineUrlRequestJob* job) const {
        if (movie_.isEmpty()) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        auto* movie = new QBuffer(job);
        movie->setData(movie_);
        movie->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("application/x-shockwave-flash"), movie);
    }

    static void Serve(QWebEngineUrlRequestJob* job, const QString& path, const QByteArray& type) {
        auto* file = new QFile(path, job);
        if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        job->reply(type, file);
    }

    QString folder_;
    QSet<QString> files_;  // plain names of the folder's regular files
    QByteArray movie_;
};

// Nothing but our scheme (and the page's own in-memory data) is loaded.
class LocalOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(kScheme) && scheme != QLatin1String("data") && scheme != QLatin1String("blob"))
            info.block(true);
    }
};

// The page's messages: its errors go to standard error, as the player's other failures do.
class FlashPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (level != ErrorMessageLevel) return;
        std::fprintf(stderr, "quillsaver: Flash player: %s (%s:%d)\n", message.toUtf8().constData(),
                     source.toUtf8().constData(), line);
    }
};

// Calls `then` when the watched object gets an event that `is` picks (before the object acts on it).
class EventWatch : public QObject {
public:
    EventWatch(QObject* watched, std::function<bool(QEvent*)> is, std::function<void()> then)
        : watched_(watched), is_(std::move(is)), then_(std::move(then)) {
        watched_->installEventFilter(this);
    }
    ~EventWatch() override {
        if (watched_) watched_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (is_(e)) {
            auto then = then_;  // then() may delete this watch
            then();
        }
        return false;
    }

private:
    QPointer<QObject> watched_;
    std::function<bool(QEvent*)> is_;
    std::function<void()> then_;
};

bool SurfaceGoes(QEvent* e) {
    return e->type() == QEvent::PlatformSurface &&
           static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed;
}

// The web engine's side, made once per process: one private in-memory profile and one web view
// whose page has Ruffle loaded and its WebAssembly compiled. Making that view is what takes long
// (a second or more), so each movie is loaded into it and the view is only hidden, shown and
// moved between items; it is made again only when its page failed.
class FlashEngine {
public:
    // Throws FlashError when Ruffle is not installed.
    static FlashEngine& Get() {
        static std::unique_ptr<FlashEngine> engine;
        if (!engine) engine.reset(new FlashEngine());
        return *engine;
    }

    FlashSchemeHandler& Handler() const { return *handler_; }

    // The view exists and its page loads (a failed one is made again); with a panel it waits in
    // there, out of sight, already drawing, so a movie's first frame is not held up by that either.
    void Warm(MediaPanel* panel) {
        if (!view_ || broken_) MakeView();
        if (panel) Park(*panel);
    }

    // The view, shown inside the panel and filling it, for the player `owner`; input over it
    // reaches window's input handling.
    void Attach(uint64_t owner, MediaPanel& panel, const FlashInput& input) {
        Warm(&panel);
        owner_ = owner;
        if (forwardedTo_ != input.Window) {
            input.ForwardFrom(view_);
            forwardedTo_ = input.Window;
        }
        const Rect b = panel.Bounds();
        SetBounds({0, 0, b.Width(), b.Height()});
        view_->setEnabled(true);
        SetVisible(true);
    }

    // The player `owner` goes: its movie is dropped and the view waits in the panel, out of sight.
    void Detach(uint64_t owner) {
        if (owner != owner_) return;
        owner_ = 0;
        if (!view_) return;
        Run(QStringLiteral("qsDrop()"));
        SetVisible(false);
    }

    bool Owns(uint64_t owner) const { return owner != 0 && owner == owner_; }
    bool Failed() const { return !view_ || broken_; }

    // Runs script in the page, once it has loaded.
    void Run(const QString& script) {
        if (pageReady_) page_->runJavaScript(script);
        else pending_.push_back(script);
    }
    // Runs script now when the page is ready; answer gets its result (not when the page goes).
    void Ask(const QString& script, const std::function<void(const QVariant&)>& answer) {
        if (pageReady_ && !broken_) page_->runJavaScript(script, answer);
    }

    void SetBounds(const Rect& r) {
        bounds_ = QRect(r.Left, r.Top, std::max(1, r.Width()), std::max(1, r.Height()));
        if (shown_) view_->setGeometry(bounds_);
        else view_->resize(bounds_.size());
    }
    // Hidden, the view stays mapped and drawing, only moved out of the panel's area: the web
    // engine draws nothing for a hidden view, and would show its last frame (the last movie's)
    // when shown again.
    void SetVisible(bool visible) {
        shown_ = visible;
        if (visible) {
            view_->setGeometry(bounds_);
            view_->raise();
        } else {
            view_->move(-view_->width() - kOutOfSight, -view_->height() - kOutOfSight);
        }
    }
    void SetInputEnabled(bool enabled) { view_->setEnabled(enabled); }

private:
    FlashEngine() {
        std::string looked;
        const QString folder = RuffleFolder(looked);
        if (folder.isEmpty()) throw FlashError("no Flash player on this system: ruffle.js is not in " + looked);
        QSet<QString> files;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
            if (!info.isSymLink() && (info.suffix() == QLatin1String("js") || info.suffix() == QLatin1String("wasm")))
                files.insert(info.fileName());
        if (!files.contains(QStringLiteral("ruffle.js")))
            throw FlashError("no Flash player on this system: " + folder.toStdString() + "/ruffle.js is missing");
        profile_ = new QWebEngineProfile(qApp);  // no storage name: nothing is written to disk
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setHttpAcceptLanguage(QStringLiteral("en-US"));
        profile_->setUrlRequestInterceptor(new LocalOnly(profile_));
        handler_ = new FlashSchemeHandler(folder, std::move(files), profile_);
        profile_->installUrlSchemeHandler(kScheme, handler_);
        QWebEngineSettings* s = profile_->settings();
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        // A shown view is a window to the application's quit, which is refused while a window
        // inside another one (ours, in the panel) is open: it leaves the panel first.
        quitWatch_ = std::make_unique<EventWatch>(
            qApp, [](QEvent* e) { return e->type() == QEvent::Quit; }, [this] { Unpark(); });
        // The page goes before the profile, which goes with the application.
        // (The event loop has ended there: nothing is being delivered to the view.)
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] {
            DropView(true);
            quitWatch_.reset();
        });
    }

    // Into the panel's window, out of sight, shown. The view leaves that window before it goes.
    void Park(MediaPanel& panel) {
        QWindow* target = PanelWindow(panel);
        if (!target) throw FlashError("the media panel has no window");
        if (view_->windowHandle()->parent() == target) return;
        view_->hide();
        view_->windowHandle()->setParent(target);
        watch_ = std::make_unique<EventWatch>(target, SurfaceGoes, [this] { Unpark(); });
        if (bounds_.isEmpty())
            bounds_ = QRect(QPoint(0, 0), target->screen() ? target->screen()->size() : QSize(640, 480));
        SetVisible(false);
        view_->resize(bounds_.size());
        view_->show();
    }

    void Unpark() {
        watch_.reset();
        if (!view_) return;
        view_->hide();
        view_->windowHandle()->setParent(nullptr);
    }

    static QWindow* PanelWindow(MediaPanel& panel) {
        const auto id = static_cast<WId>(panel.WindowId());
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && w->winId() == id) return w;
        return nullptr;
    }

    void MakeView() {
        DropView(false);
        broken_ = false;
        pageReady_ = false;
        pending_.clear();
        view_ = new QWebEngineView();
        view_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        view_->setAttribute(Qt::WA_ShowWithoutActivating);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        page_ = new FlashPage(profile_, view_);
        page_->setBackgroundColor(Qt::black);
        view_->setPage(page_);
        QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool ok) { PageLoaded(ok); });
        QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, view_,
                         [this](QWebEnginePage::RenderProcessTerminationStatus, int) { broken_ = true; });
        view_->winId();
        page_->load(QUrl(kPageUrl));
    }

    // Unless now, the view goes once the event it may be delivering is done.
    void DropView(bool now) {
        if (!view_) return;
        Unpark();
        if (now) delete view_.data();
        else view_->deleteLater();
        view_ = nullptr;
        page_ = nullptr;
        pageReady_ = false;
        forwardedTo_ = nullptr;
    }

    void PageLoaded(bool ok) {
        if (!ok) {
            broken_ = true;
            return;
        }
        pageReady_ = true;
        for (const QString& script : pending_) page_->runJavaScript(script);
        pending_.clear();
    }

    QWebEngineProfile* profile_ = nullptr;
    FlashSchemeHandler* handler_ = nullptr;
    QPointer<QWebEngineView> view_;
    FlashPage* page_ = nullptr;  // owned by view_
    std::unique_ptr<EventWatch> watch_;  // on the panel's window while the view is in it
    std::unique_ptr<EventWatch> quitWatch_;
    QRect bounds_;                         // in the panel, while shown
    bool shown_ = false;
    const void* forwardedTo_ = nullptr;
    std::vector<QString> pending_;  // scripts for the page once it has loaded
    bool pageReady_ = false;
    bool broken_ = false;
    uint64_t owner_ = 0;
};

// One movie's player: it holds the engine's view while it lives.
class WebFlashPlayer : public FlashPlayer {
public:
    WebFlashPlayer(FlashEngine& engine, MediaPanel& panel, const FlashInput& input)
        : engine_(engine), id_(++lastId_), poll_(std::make_unique<QTimer>()) {
        engine_.Attach(id_, panel, input);
        poll_->setInterval(kPollInterval);
        QObject::connect(poll_.get(), &QTimer::timeout, poll_.get(), [this] { Poll(); });
    }

    ~WebFlashPlayer() override {
        poll_->stop();
        engine_.Detach(id_);
    }

    void SetMovie(const std::string& path) override {
        movie_ = path;
        rootPlaying_ = true;
        if (path == "none") {
            poll_->stop();
            return Run(QStringLiteral("qsDrop()"));
        }
        const bool watched = engine_.Handler().SetMovie(QString::fromStdString(path));
        Run(watched ? QStringLiteral("qsLoad(true)") : QStringLiteral("qsLoad(false)"));
        poll_->start();
    }
    const std::string& Movie() const override { return movie_; }
    void SetPlaying(bool playing) override { playing ? Play() : Stop(); }
    void Play() override {
        playing_ = true;
        Run(QStringLiteral("qsPlay()"));
    }
    void Stop() override {
        playing_ = false;
        Run(QStringLiteral("qsStop()"));
    }
    bool IsPlaying() const override { return playing_ && engine_.Owns(id_) && !engine_.Failed() && rootPlaying_; }

    void SetBounds(const Rect& r) override {
        if (engine_.Owns(id_)) engine_.SetBounds(r);
    }
    void SetVisible(bool visible) override {
        if (engine_.Owns(id_)) engine_.SetVisible(visible);
    }
    void SetInputEnabled(bool enabled) override {
        if (engine_.Owns(id_)) engine_.SetInputEnabled(enabled);
    }

private:
    void Run(const QString& script) {
        if (engine_.Owns(id_)) engine_.Run(script);
    }

    void Poll() {
        if (!engine_.Owns(id_)) return;
        // A script that failed answers nothing: the last answer holds. An answer that comes after
        // this player went (its movie was dropped) is not this player's.
        FlashEngine& engine = engine_;
        const uint64_t id = id_;
        engine.Ask(QStringLiteral("qsRootPlaying()"), [this, &engine, id](const QVariant& v) {
            if (engine.Owns(id) && v.typeId() == QMetaType::Bool) rootPlaying_ = v.toBool();
        });
    }

    static inline uint64_t lastId_ = 0;
    FlashEngine& engine_;
    const uint64_t id_;
    std::unique_ptr<QTimer> poll_;
    std::string movie_;
    bool playing_ = false;
    bool rootPlaying_ = true;
};

}  // namespace

}  // namespace qs

// The module's entry points (FlashModule.h).
#define QS_FLASH_ENTRY extern "C" __attribute__((visibility("default")))

QS_FLASH_ENTRY void qs_flash_start() {
    // The scheme is registered before the first web engine object, which is all it needs.
    QWebEngineUrlScheme scheme(qs::kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The web engine reaches nothing, whatever a page or Ruffle asks for, and speaks one language.
    // Beside the request interceptor (our profile's requests): every connection goes through a
    // proxy that is not there, loopback addresses included. (WebRTC's switches for its UDP are not
    // honoured by this engine: our page has no WebRTC at all.) Ours come last and so win over the
    // same switches from the environment.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --proxy-server=127.0.0.1:9 --proxy-bypass-list=<-loopback> --lang=en-US";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    // The engine refuses to start as root with its sandbox on; nobody else runs without it.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    else qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

QS_FLASH_ENTRY void qs_flash_warm(qs::MediaPanel& panel) { qs::FlashEngine::Get().Warm(&panel); }

QS_FLASH_ENTRY qs::FlashPlayer* qs_flash_make(qs::MediaPanel& panel, const qs::FlashInput& input) {
    return new qs::WebFlashPlayer(qs::FlashEngine::Get(), panel, input);
}
