/*
 * Runs a small HTTP server on the loopback interface inside the test's event loop. The constructor
 * binds a free port. Accept takes each new connection, and Receive gathers its bytes until the
 * blank line that ends the header, then parses the request line and the headers. Answer records
 * every request, then either forwards it to the origin server or writes the response stored for
 * its path. The unfinished header is kept on each socket as a dynamic property, so every
 * connection has a buffer of its own.
 */
#include "tests/updater/testserver.h"

#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>

namespace testenv {

TestHttpServer::TestHttpServer() {
    // Port 0 lets the system choose a free port; a failed bind throws, so no test runs against a
    // server that is not listening.
    if (!fServer.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no loopback port");
    connect(&fServer, &QTcpServer::newConnection, this, &TestHttpServer::Accept);
}

QString TestHttpServer::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path);
}

void TestHttpServer::Accept() {
    // nextPendingConnection returns null once the queue is empty, so one signal can take several
    // waiting connections.
    while (QTcpSocket* socket = fServer.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Receive(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TestHttpServer::Receive(QTcpSocket* socket) {
    // The header may arrive in several reads; what has arrived so far waits in the socket's "head"
    // property until CRLF CRLF appears.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = head.left(end).split('\n');
    TestRequest request;
    // For "GET /a HTTP/1.1" this gives method "GET" and target "/a"; value() yields empty parts
    // for a short line.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.path = request.target.startsWith('/')
                       ? request.target
                       : QUrl(QString::fromLatin1(request.target)).path().toLatin1();
    // A line without a colon, or starting with one, is skipped; a repeated name keeps its last
    // value.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (const qsizetype colon = lines[i].indexOf(':'); colon > 0)
            request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    Answer(socket, std::move(request));
}

void TestHttpServer::Answer(QTcpSocket* socket, TestRequest request) {
    requests.push_back(request);
    // The login is compared byte for byte with the lower-cased header's value.
    if (fOrigin && !fLogin.isEmpty() && request.headers.value("proxy-authorization") != fLogin) {
        socket->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                      "realm=\"proxy\"\r\n"
                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    if (fOrigin) {
        // The proxy's own credential is dropped, so the origin records the request without it.
        request.headers.remove("proxy-authorization");
        return fOrigin->Answer(socket, std::move(request));
    }
    const TestResponse response = fResponses.value(request.path, TestResponse{404, "not here", {}, false});
    if (response.stall) return;
    // A negative announced value leaves out Content-Length; announced 10 with a 4-byte body claims
    // more than is sent.
    const qint64 announced = response.announced.value_or(response.body.size());
    const QByteArray reason =
        !response.reason.isEmpty() ? response.reason : QByteArray(response.status < 300 ? "OK" : "Failed");
    socket->write(
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason + "\r\n" +
        (announced >= 0 ? "Content-Length: " + QByteArray::number(announced) + "\r\n" : QByteArray()) +
        response.headers + "Connection: close\r\n\r\n" + response.body);
    if (!response.hold) socket->disconnectFromHost();
}

quint16 ClosedPort() {
    // The probe releases its port when it is destroyed on return, so nothing is listening on the
    // number it gives back.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace testenv
