// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests, run by the test's own event loop
// (the update run's local loop serves it too). It answers each request from a table of paths and
// records what it received; as a forward proxy it takes absolute addresses alike, or passes each
// request on to another server of this kind.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <optional>
#include <vector>

namespace testenv {

struct TestResponse {
    int status = 200;
    QByteArray body;
    std::optional<qint64> announced; // Content-Length; the body's size when not set, none when negative
    bool stall = false;              // accept the request and never answer
    bool hold = false;               // after the body, keep the connection open instead of closing it
    QByteArray reason{};             // the reason phrase; "OK" or "Failed" when empty
    QByteArray headers{};            // further header lines, each ending in CRLF
};

struct TestRequest {
    QByteArray method;
    QByteArray target; // as sent: a path, or an absolute address through a proxy
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    TestHttpServer();

    quint16 Port() const { return fServer.serverPort(); }
    QString Url(const QString& path) const;
    void Serve(const QByteArray& path, TestResponse response) { fResponses[path] = std::move(response); }
    void Serve(const QByteArray& path, const QByteArray& body) {
        Serve(path, TestResponse{200, body, {}, false});
    }

    // Acts as a proxy that passes every request on to origin, which answers it and records it as
    // the origin of a real proxy would receive it, without the proxy's own login. With a login
    // ("Basic ..."), a request that does not carry it is answered 407 instead.
    void Forward(TestHttpServer& origin, QByteArray login = {}) {
        fOrigin = &origin;
        fLogin = std::move(login);
    }

    std::vector<TestRequest> requests;

private:
    void Accept();
    void Receive(class QTcpSocket* socket);
    void Answer(QTcpSocket* socket, TestRequest request);

    QTcpServer fServer;
    QMap<QByteArray, TestResponse> fResponses;
    TestHttpServer* fOrigin = nullptr;
    QByteArray fLogin;
};

// A loopback port with nothing listening on it.
quint16 ClosedPort();

} // namespace testenv
