/*
 * Tests QtPlatform's URL fetch, program launch and folder changes against real local resources. A
 * small TCP server stands in for a web page, /bin/true and /bin/sh are started as programs, and
 * temporary folders are entered. A fetch returns an optional string: nullopt for an HTTP error, no
 * answer within the time-out, a refused connection or a malformed URL, while an empty body still
 * counts as a page.
 */
#include "app/QtPlatform.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kalvon {
namespace {

// A one-page HTTP server on a local port, answered from the fetch's own
// event loop. It answers every request with `status` and `body`, or not at
// all when `silent`.
class PageServer {
public:
    PageServer() {
        // Port 0 lets the system pick a free port; url() reads it back through serverPort.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // The socket is the context object, so the handler goes away with the socket.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // Data can arrive in pieces, so nothing is answered before the blank line that
                    // ends the headers. When silent, the request is read but never answered, so
                    // the client waits until its time-out.
                    if (!request_.contains("\r\n\r\n") || silent) return;
                    // Content-Length and Connection: close tell the client where the body ends.
                    QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\n"
                                       "Connection: close\r\nContent-Length: " +
                                       QByteArray::number(body.size()) + "\r\n\r\n" + body;
                    socket->write(reply);
                    // Disconnecting after the write also deletes the socket through the
                    // disconnected connection.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    // The request line of the last request.
    QByteArray requestLine() const { return request_.left(request_.indexOf("\r\n")); }

    QByteArray status = "200 OK";
    QByteArray body;
    bool silent = false;

private:
    QTcpServer server_;
    QByteArray request_;
};

TEST(QtFetch, ReturnsTheWholePageAsItCame) {
    PageServer server;
    QByteArray page = "<html>\r\n<b>UniGene Cluster Mm.1</b>\n";
    page += QByteArray(5000, 'x') + "\nSEE ALSO\n</html>";
    server.body = page;
    QtPlatform platform;
    const auto got = platform.fetchUrl(server.url("/UniGene/query.cgi?ORG=Mm&TEXT=AA%20B"));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, page.toStdString());
    // The %20 is still encoded in the request line, so the URL is sent as given.
    EXPECT_EQ(server.requestLine(), "GET /UniGene/query.cgi?ORG=Mm&TEXT=AA%20B HTTP/1.1");

    server.body.clear();
    // An empty body yields "" rather than nullopt.
    EXPECT_EQ(platform.fetchUrl(server.url("/empty")), std::optional<std::string>(""))
        << "an empty page is a page";
}

TEST(QtFetch, FailsOnErrorsRefusalsBadAddressesAndTimeOut) {
    PageServer server;
    QtPlatform platform;
    server.status = "404 Not Found";
    server.body = "missing";
    EXPECT_EQ(platform.fetchUrl(server.url("/gone")), std::nullopt);

    server.status = "200 OK";
    server.silent = true;
    platform.setFetchTimeoutMs(300);
    // The fetch is given 300 ms; the 10 s deadline shows that it returned because of that
    // time-out.
    QDeadlineTimer deadline(10000);
    EXPECT_EQ(platform.fetchUrl(server.url("/slow")), std::nullopt);
    EXPECT_FALSE(deadline.hasExpired()) << "the time-out ends the wait";

    QTcpServer closed;
    // Listening and then closing leaves a known port with no listener, so connecting to it is
    // refused.
    closed.listen(QHostAddress::LocalHost);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
    closed.close();
    EXPECT_EQ(platform.fetchUrl(refused), std::nullopt);
    EXPECT_EQ(platform.fetchUrl("not a url"), std::nullopt);
    EXPECT_EQ(platform.fetchUrl(""), std::nullopt);
}

// Waits up to five seconds for a file a started program writes.
QByteArray waitForFile(const QString& path) {
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QFile file(path);
        // A size above zero means the program has written, not just created, the file; polling
        // every 10 ms allows for the program running on its own.
        if (file.size() > 0 && file.open(QIODevice::ReadOnly)) return file.readAll();
        QThread::msleep(10);
    }
    return {};
}

TEST(QtLaunch, StartsProgramsWithTheirArgumentsAsTheyStand) {
    test::TempDir dir;
    QtPlatform platform;
    EXPECT_TRUE(platform.launchProgram({"/bin/true", {}, WindowStyle::Minimized, false}));
    EXPECT_FALSE(platform.launchProgram({dir.path() + "no-such-program", {}, WindowStyle::Normal,
                                         true}));

    // Each argument arrives whole: blanks, quotes and shell characters stay
    // inside it.
    const std::string out = dir.path() + "out file.txt";
    // Blanks, a semicolon, command substitution, quotes and a glob; any re-splitting or shell
    // expansion would change what is printed.
    const std::string tricky = "a b;c $(echo no) 'q' \"d\" *";
    // With sh -c, the arguments after the script become $0, $1 and $2: tricky, "x" and the output
    // path, so the file should read tricky + "|x".
    ASSERT_TRUE(platform.launchProgram(
        {"/bin/sh", {"-c", "printf '%s|%s' \"$0\" \"$1\" > \"$2\"", tricky, "x", out},
         WindowStyle::Normal, true}));
    EXPECT_EQ(waitForFile(QString::fromStdString(out)).toStdString(), tricky + "|x");
}

TEST(QtChdir, ChangesTheCurrentFolder) {
    test::TempDir dir;
    QtPlatform platform;
    const QString before = QDir::currentPath();
    EXPECT_TRUE(platform.changeDrive(""));
    EXPECT_EQ(QDir::currentPath(), before) << "an empty drive changes nothing";
    EXPECT_TRUE(platform.changeFolder(dir.path()));
    // Canonical paths are compared because the temporary path may run through symbolic links.
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(),
              QDir(QString::fromStdString(dir.path())).canonicalPath());
    EXPECT_FALSE(platform.changeFolder(dir.path() + "none"));
    EXPECT_FALSE(platform.changeFolder(""));
    EXPECT_TRUE(platform.changeDrive("/"));
    EXPECT_EQ(QDir::currentPath(), "/");
    // Restores the starting folder for the tests that follow.
    QDir::setCurrent(before);
}

} // namespace
} // namespace kalvon
