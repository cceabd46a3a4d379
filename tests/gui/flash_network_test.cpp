// Needs a real X server
// The Flash web view reaches no address. Its page, warmed in a media panel as a show does it,
// runs a script that tries everything a page can towards listeners on 127.0.0.1 (fetch, XHR, an
// image, a WebSocket, WebRTC with STUN over UDP and TURN over TCP): nothing arrives, and the page
// has no WebSocket or WebRTC at all. And the whole web engine of a process that started the
// module connects nowhere: a page of its default profile (no request interceptor of ours) gets
// no TCP connection to a listener either. The module is the built one.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QVariant>
#include <QWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <stdexcept>

#include "LoopbackListener.h"
#include "Pump.h"
#include "platform/QtMediaPanel.h"
#include "platform/flash/FlashModule.h"

namespace qs {
namespace {

using namespace std::chrono_literals;

// A UDP socket on 127.0.0.1 that counts the datagrams that reached it.
class UdpCounter {
public:
    UdpCounter() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a UDP socket on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }
    ~UdpCounter() { ::close(fd_); }
    int Port() const { return port_; }
    int Datagrams() {
        char buffer[2048];
        while (::recv(fd_, buffer, sizeof buffer, 0) >= 0) ++datagrams_;
        return datagrams_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    int datagrams_ = 0;
};

// Everything a page can ask for, towards the two listeners; the title says it ran.
QString Tries(int tcpPort, int udpPort) {
    return QStringLiteral(R"(
(function () {
  const tcp = "127.0.0.1:%1", udp = "127.0.0.1:%2";
  const found = [];
  try { fetch("http://" + tcp + "/fetch").catch(() => {}); } catch (e) {}
  try { const x = new XMLHttpRequest(); x.open("GET", "http://" + tcp + "/xhr"); x.send(); } catch (e) {}
  new Image().src = "http://" + tcp + "/image";
  try { new WebSocket("ws://" + tcp + "/socket"); found.push("WebSocket"); } catch (e) {}
  try {
    const pc = new RTCPeerConnection({iceServers: [{urls: "stun:" + udp},
        {urls: "turn:" + tcp + "?transport=tcp", username: "u", credential: "c"}]});
    pc.createDataChannel("d");
    pc.createOffer().then(offer => pc.setLocalDescription(offer));
    found.push("RTCPeerConnection");
  } catch (e) {}
  document.title = "asked:" + found.join(",");
})();
)")
        .arg(tcpPort)
        .arg(udpPort);
}

// The module's web view, once its page with Ruffle has loaded.
QWebEngineView* FlashView() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* view = qobject_cast<QWebEngineView*>(w)) return view;
    return nullptr;
}

TEST(FlashNetwork, TheFlashPageReachesNothingAndHasNoWebSocketOrWebRtc) {
    QWidget owner;
    owner.resize(320, 240);
    owner.show();
    QtMediaPanel panel(owner);
    panel.SetBounds(Rect::FromSize(0, 0, 320, 240));
    panel.Show();
    ASSERT_TRUE(test::PumpUntil([&owner] { return owner.windowHandle() && owner.windowHandle()->isExposed(); }, 10000));
    const auto warm = reinterpret_cast<FlashModuleWarm>(::dlsym(RTLD_DEFAULT, "qs_flash_warm"));
    ASSERT_NE(warm, nullptr);
    warm(panel);
    QWebEngineView* view = FlashView();
    ASSERT_NE(view, nullptr);
    bool ready = false;
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            view->page()->runJavaScript(QStringLiteral("typeof qsLoad"),
                                        [&ready](const QVariant& v) { ready = v.toString() == QLatin1String("function"); });
            test::PumpFor(100);
            return ready;
        },
        60000))
        << "the Flash page did not load";

    test::LoopbackListener tcp(60s);
    UdpCounter udp;
    view->page()->runJavaScript(Tries(tcp.Port(), udp.Port()));
    ASSERT_TRUE(test::PumpUntil([view] { return view->title().startsWith(QLatin1String("asked:")); }, 10000))
        << "the script did not run";
    EXPECT_EQ(view->title().toStdString(), "asked:") << "the page has these";
    test::PumpFor(4000);  // long enough for a connection, a STUN request and its first retries
    EXPECT_EQ(tcp.Connections(), 0) << "connections reached the TCP listener";
    EXPECT_EQ(udp.Datagrams(), 0) << "datagrams reached the UDP socket";
}

TEST(FlashNetwork, AnyPageOfTheProcessConnectsNowhere) {
    test::LoopbackListener tcp(60s);
    UdpCounter udp;
    QWebEngineView view;
    view.resize(320, 200);
    view.show();
    view.setHtml(QStringLiteral("<!DOCTYPE html><html><body><script>%1</script></body></html>").arg(Tries(tcp.Port(), udp.Port())));
    ASSERT_TRUE(test::PumpUntil([&view] { return view.title().startsWith(QLatin1String("asked:")); }, 30000))
        << "the page did not run";
    test::PumpFor(4000);
    EXPECT_EQ(tcp.Connections(), 0) << "connections reached the TCP listener";
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
    // As the player does: the module is opened and started before any web engine object exists.
    const char* module = std::getenv("QS_TEST_FLASH_MODULE");
    void* handle = ::dlopen(module ? module : QS_BIN_DIR "/quillsaver-flash.so", RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        std::fprintf(stderr, "cannot open the Flash module: %s\n", ::dlerror());
        return 1;
    }
    const auto start = reinterpret_cast<qs::FlashModuleStart>(::dlsym(handle, "qs_flash_start"));
    if (!start) return 1;
    // No GPU under Xvfb.
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    start();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
