// Flash players on Qt WebEngine: Ruffle (WebAssembly) runs in a web view embedded in the media
// panel. The page, Ruffle's files and the movie come through our own URL scheme; every other
// request is blocked, so a movie reaches neither the network nor other files.
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
#include <cstdio>
#include <memory>
#include <vector>

#include "display/MediaPanel.h"
#include "platform/QtFlash.h"
#include "platform/QtMainWindow.h"

namespace qs {
namespace {

const QByteArray kScheme = QByteArrayLiteral("qsflash");
const QString kPageUrl = QStringLiteral("qsflash://app/index.html");
constexpr int kPollInterval = 100;

// The page that hosts Ruffle. Its functions are the player's operations; qsRootPlaying() reads
// whether the movie's main timeline still plays from the "Play" tick of Ruffle's own context
// menu, the one place its player shows that (a stop action or the last frame of a movie that
// does not loop clears it). The menu is built in a hidden overlay and closed at once.
constexpr char kPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<style>html,body{margin:0;padding:0;width:100%;height:100%;overflow:hidden;background:#000}
ruffle-player{display:block;width:100%;height:100%}</style>
<script>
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
let player = null, state = "none", wantPlay = true;
function qsDrop() { if (player) { player.remove(); player = null; } state = "none"; }
function qsLoad() {
  qsDrop();
  state = "loading";
  player = window.RufflePlayer.newest().createPlayer();
  document.body.appendChild(player);
  const hide = document.createElement("style");
  hide.textContent = "#context-menu-overlay{visibility:hidden!important}";
  player.shadowRoot.appendChild(hide);
  const mine = player;
  player.load({url: "qsflash://app/movie.swf"}).then(
      () => { if (player === mine) { state = "loaded"; if (!wantPlay) player.pause(); } },
      () => { if (player === mine) state = "failed"; });
}
function qsPlay() { wantPlay = true; if (player) player.play(); }
function qsStop() { wantPlay = false; if (player) player.pause(); }
function qsRootPlaying() {
  if (!player || state === "none" || state === "failed") return false;
  if (player.shadowRoot.getElementById("panic")) return false;
  if (state !== "loaded" || player.readyState !== 2) return true;
  if (!player.isPlaying) return false;
  player.shadowRoot.getElementById("container").dispatchEvent(
      new MouseEvent("contextmenu", {bubbles: true, cancelable: true, composed: true}));
  const items = [...player.shadowRoot.querySelectorAll("#context-menu .menu-item")];
  document.documentElement.dispatchEvent(new MouseEvent("click"));
  const play = items.find(li => li.dataset.text === "Play");
  // A movie of one frame has no such item: it plays until its display time ends.
  return play ? play.classList.contains("checked") : true;
}
</script></body></html>
)html";

QString RuffleFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/ruffle"); }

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

    void SetMovie(const QString& path) { movie_ = path; }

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
        if (path == QLatin1String("/movie.swf")) return Serve(job, movie_, QByteArrayLiteral("application/x-shockwave-flash"));
        const QString prefix = QStringLiteral("/ruffle/");
        if (path.startsWith(prefix) && files_.contains(path.mid(prefix.size())))
            return Serve(job, folder_ + QLatin1Char('/') + path.mid(prefix.size()), ContentType(path));
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }

private:
    static void Serve(QWebEngineUrlRequestJob* job, const QString& path, const QByteArray& type) {
        auto* file = new QFile(path, job);
        if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        job->reply(type, file);
    }

    QString folder_;
    QSet<QString> files_;  // plain names of the folder's regular files
    QString movie_;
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

// The web engine's side shared by every player of the run: one private in-memory profile.
class FlashEngine {
public:
    // Throws FlashError when Ruffle is not installed beside the program.
    static FlashEngine& Get() {
        static std::unique_ptr<FlashEngine> engine;
        if (!engine) engine.reset(new FlashEngine());
        return *engine;
    }

    QWebEngineProfile* Profile() const { return profile_; }
    FlashSchemeHandler& Handler() const { return *handler_; }

private:
    FlashEngine() {
        const QString folder = RuffleFolder();
        QSet<QString> files;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
            if (!info.isSymLink() && (info.suffix() == QLatin1String("js") || info.suffix() == QLatin1String("wasm")))
                files.insert(info.fileName());
        if (!files.contains(QStringLiteral("ruffle.js")))
            throw FlashError("no Flash player on this system: " + folder.toStdString() + "/ruffle.js is missing");
        profile_ = new QWebEngineProfile(qApp);  // no storage name: nothing is written to disk
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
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
    }

    QWebEngineProfile* profile_ = nullptr;
    FlashSchemeHandler* handler_ = nullptr;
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

// One movie's player: a frameless web view whose native window is a child of the panel's.
class WebFlashPlayer : public FlashPlayer {
public:
    WebFlashPlayer(FlashEngine& engine, MediaPanel& panel, QtMainWindow& window) : engine_(engine) {
        view_ = std::make_unique<QWebEngineView>();
        view_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        view_->setAttribute(Qt::WA_ShowWithoutActivating);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        page_ = new FlashPage(engine.Profile(), view_.get());
        page_->setBackgroundColor(Qt::black);
        view_->setPage(page_);
        QObject::connect(page_, &QWebEnginePage::loadFinished, view_.get(), [this](bool ok) { PageLoaded(ok); });
        QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, view_.get(),
                         [this](QWebEnginePage::RenderProcessTerminationStatus, int) { failed_ = true; });
        view_->winId();
        panelWindow_.reset(QWindow::fromWinId(static_cast<WId>(panel.WindowId())));
        view_->windowHandle()->setParent(panelWindow_.get());
        const Rect b = panel.Bounds();
        SetBounds({0, 0, b.Width(), b.Height()});
        // Mouse and keys over the movie still reach the show's exit conditions.
        window.ForwardInputFrom(view_.get());
        poll_.setInterval(kPollInterval);
        QObject::connect(&poll_, &QTimer::timeout, view_.get(), [this] { Poll(); });
        page_->load(QUrl(kPageUrl));
        view_->show();
    }

    ~WebFlashPlayer() override {
        poll_.stop();
        // The player may go while its own window delivers the input that ended the show, so the
        // view (and its page) goes once that is done; its window leaves the panel's wrapper now.
        view_->hide();
        view_->windowHandle()->setParent(nullptr);
        view_.release()->deleteLater();
    }

    void SetMovie(const std::string& path) override {
        movie_ = path;
        rootPlaying_ = true;
        if (path == "none") return RunScript(QStringLiteral("qsDrop()"));
        engine_.Handler().SetMovie(QString::fromStdString(path));
        RunScript(QStringLiteral("qsLoad()"));
        poll_.start();
    }
    const std::string& Movie() const override { return movie_; }
    void SetPlaying(bool playing) override { playing ? Play() : Stop(); }
    void Play() override {
        playing_ = true;
        RunScript(QStringLiteral("qsPlay()"));
    }
    void Stop() override {
        playing_ = false;
        RunScript(QStringLiteral("qsStop()"));
    }
    bool IsPlaying() const override { return playing_ && !failed_ && rootPlaying_; }

    void SetBounds(const Rect& r) override {
        view_->setGeometry(r.Left, r.Top, std::max(1, r.Width()), std::max(1, r.Height()));
    }
    void SetVisible(bool visible) override { view_->setVisible(visible); }
    void SetInputEnabled(bool enabled) override { view_->setEnabled(enabled); }

private:
    void PageLoaded(bool ok) {
        if (!ok) {
            failed_ = true;
            return;
        }
        pageReady_ = true;
        for (const QString& script : pending_) page_->runJavaScript(script);
        pending_.clear();
    }

    void RunScript(const QString& script) {
        if (pageReady_) page_->runJavaScript(script);
        else pending_.push_back(script);
    }

    void Poll() {
        if (!pageReady_) return;
        // A script that failed answers nothing: the last answer holds.
        page_->runJavaScript(QStringLiteral("qsRootPlaying()"), [this](const QVariant& v) {
            if (v.typeId() == QMetaType::Bool) rootPlaying_ = v.toBool();
        });
    }

    FlashEngine& engine_;
    std::unique_ptr<QWindow> panelWindow_;
    std::unique_ptr<QWebEngineView> view_;
    QWebEnginePage* page_ = nullptr;  // owned by view_
    QTimer poll_;
    std::vector<QString> pending_;  // scripts for the page once it has loaded
    std::string movie_;
    bool pageReady_ = false;
    bool failed_ = false;
    bool playing_ = false;
    bool rootPlaying_ = true;
};

}  // namespace

void PrepareFlashEngine() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The engine refuses to start as root with its sandbox on; nobody else runs without it.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    else qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

FlashPlayerFactory MakeFlashPlayerFactory(QtMainWindow& window) {
    return [&window](MediaPanel& panel) -> std::unique_ptr<FlashPlayer> {
        return std::make_unique<WebFlashPlayer>(FlashEngine::Get(), panel, window);
    };
}

}  // namespace qs
