/*
 * Tests the update check against a QTcpServer on the loopback address that serves a canned version
 * file. It covers what the status bar says, whether the update window opens and what it shows, how
 * failures end, and how the start-up check differs from the user's own check. VersionServer
 * records each request line and either answers at once or holds the connection until release(),
 * which lets a test simulate a silent server or overlap two checks. Each test points the
 * presenter's update_check at the local address, and cleanup() deletes any update windows so
 * updateWindows() counts start from zero.
 */
#include "presenters/UpdateCheck.h"
#include "app/Defaults.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/QuorixUpdaterPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/StartupDialog.h"
#include "views/QuorixUpdaterView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QtTest>

#include <chrono>

namespace {

// The path the real version address must carry, and the one the local server is asked for.
const QString VERSION_PATH = QStringLiteral("/quorix-downloads/software/spectrometer/version.txt");
const QString CHECKING = QStringLiteral("Checking for updates...");
const QString UPDATE_ERROR = QStringLiteral("Update Error.");
const QString UP_TO_DATE = QStringLiteral("Software up to date.");

// Encodes each UTF-16 code unit low byte first, after the little-endian byte order mark when
// asked. For example, "1" becomes 0x31 0x00.
QByteArray utf16(const QString& text, bool byteOrderMark) {
    QByteArray bytes = byteOrderMark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// A web server on 127.0.0.1 that answers every request with one canned response, or keeps the
// connection open without a word until released.
class VersionServer : public QObject {
public:
    // In Answer mode a request is answered as soon as its headers are complete. In Hold mode the
    // socket waits in held_ until release().
    enum class Mode { Answer, Hold };

    VersionServer(int status, QByteArray body, Mode mode = Mode::Answer)
        : status_(status)
        , body_(std::move(body))
        , mode_(mode) {
        // Listens on a free port of the loopback address, which url() reads back.
        QVERIFY(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, &VersionServer::accept);
    }

    QUrl url() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(VERSION_PATH));
    }

    // The request lines received, such as "GET /path HTTP/1.1".
    QStringList requests;

    // Answers the requests held so far, and every later one.
    void release() {
        mode_ = Mode::Answer;
        for (QTcpSocket* socket : qAsConst(held_))
            if (socket)
                answer(socket);
        held_.clear();
    }

private:
    void accept() {
        // Drains every pending connection. Parenting each socket to the server ties its lifetime
        // to the server's.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket* socket) {
        // Data from one socket is collected until the blank line that ends the headers. Only the
        // request line is recorded, and any body is ignored.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        requests << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")));
        buffer.clear();
        if (mode_ == Mode::Hold)
            held_ << socket;
        else
            answer(socket);
    }

    void answer(QTcpSocket* socket) {
        // Content-Length matches the body. "Connection: close" and the disconnect end each
        // exchange, so every check needs a connection of its own.
        QByteArray response =
            "HTTP/1.1 " + QByteArray::number(status_) + " Canned\r\n" +
            "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body_.size()) +
            "\r\nConnection: close\r\n\r\n" + body_;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    int status_;
    QByteArray body_;
    Mode mode_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<QPointer<QTcpSocket>> held_;
};

// An address on 127.0.0.1 where nothing listens.
QUrl refusingUrl() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(VERSION_PATH));
}

// Scans all widgets, so update windows that are hidden but not yet deleted are counted too.
QList<QuorixUpdaterView*> updateWindows() {
    QList<QuorixUpdaterView*> found;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* view = qobject_cast<QuorixUpdaterView*>(widget))
            found << view;
    return found;
}

// Records the pages handed to the web browser.
class BrowserSpy : public QObject {
    Q_OBJECT
public:
    // Routes the opening of https URLs to open(), which is looked up by its slot name. The
    // destructor removes the handler so later tests are unaffected.
    BrowserSpy() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~BrowserSpy() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// The update check against a web server on this machine: what the status bar and the update
// window say for each answer, the failures, the check at start-up and the window's controls.
class UpdateCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void addressesAreSecure();
    void answerOpensTheUpdateWindow_data();
    void answerOpensTheUpdateWindow();
    void failuresEndInUpdateError_data();
    void failuresEndInUpdateError();
    void startupCheckSpeaksOnlyOfALaterVersion_data();
    void startupCheckSpeaksOnlyOfALaterVersion();
    void dontShowOnStartupKeepsTheSetting();
    void askingDuringTheStartupCheckReportsItsResult();
    void downloadButtonOpensThePageAndCloses();
    void aNewCheckReplacesTheWindow();
    void screenshot();
};

void UpdateCheckTest::initTestCase() {
    QuorixResources::init();
}

void UpdateCheckTest::cleanup() {
    // Deletes the update windows left by a test, so the next test's counts start from zero.
    qDeleteAll(updateWindows());
}

// The version file and download page must use https, the version path must match, the check must
// default to that address, and its timeout must be at most 10 s.
void UpdateCheckTest::addressesAreSecure() {
    const QUrl versionFile(QString::fromLatin1(WebAddresses::VERSION_FILE));
    QCOMPARE(versionFile.scheme(), QStringLiteral("https"));
    QCOMPARE(versionFile.path(), VERSION_PATH);
    QCOMPARE(UpdateCheck().address(), versionFile);
    QCOMPARE(QUrl(QString::fromLatin1(WebAddresses::DOWNLOAD_PAGE)).scheme(),
             QStringLiteral("https"));
    QVERIFY(UpdateCheck().timeout() <= std::chrono::seconds(10));
}

void UpdateCheckTest::answerOpensTheUpdateWindow_data() {
    // Equal versions in any encoding or segment count, older versions and release candidates all
    // count as up to date. Later versions are recognised behind a leading v, line ends, dashes or
    // spaces, and a post-release keeps its suffix in the label.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("label");

    const QString found = QStringLiteral("Quorix Spectroscopy %1 found.");
    QTest::newRow("same version, UTF-16") << utf16(QStringLiteral("1.3.1"), true) << UP_TO_DATE;
    QTest::newRow("same version, UTF-16 without mark")
        << utf16(QStringLiteral("1.3.1\r\n"), false) << UP_TO_DATE;
    QTest::newRow("same version, fewer segments")
        << utf16(QStringLiteral("1.3.1.0"), true) << UP_TO_DATE;
    QTest::newRow("older version") << QByteArray("1.2.9") << UP_TO_DATE;
    QTest::newRow("release candidate of the same") << QByteArray("1.3.1rc1") << UP_TO_DATE;
    QTest::newRow("later, leading v, UTF-8") << QByteArray("v1.4.0") << found.arg("1.4.0");
    QTest::newRow("later, UTF-8 with a line end") << QByteArray("1.4.0\n") << found.arg("1.4.0");
    QTest::newRow("later, dashes in UTF-16")
        << utf16(QStringLiteral("1-4-0"), true) << found.arg("1.4.0");
    QTest::newRow("post-release") << QByteArray("1.3.1.post1") << found.arg("1.3.1.post1");
    QTest::newRow("shorter form") << utf16(QStringLiteral(" 1.4 "), true) << found.arg("1.4");
}

void UpdateCheckTest::answerOpensTheUpdateWindow() {
    QFETCH(QByteArray, body);
    QFETCH(QString, label);

    VersionServer server(200, body);
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.update_check->setAddress(server.url());
    QSignalSpy messages(window.statusbar, &QStatusBar::messageChanged);

    // "Checking" is shown synchronously when the action fires, before any answer. QTRY then waits
    // for the window.
    window.check_for_updates_action->trigger();
    QCOMPARE(window.statusbar->currentMessage(), CHECKING);
    QTRY_VERIFY(presenter.update_view);

    QuorixUpdaterView* view = presenter.update_view;
    // Exactly one GET request for the version path reaches the server.
    QCOMPARE(server.requests, QStringList{QStringLiteral("GET %1 HTTP/1.1").arg(VERSION_PATH)});
    QCOMPARE(view->software_found_label()->text(), label);
    const bool later = label != UP_TO_DATE;
    QCOMPARE(view->download_button()->isVisibleTo(view), later);
    // The "don't show again" box belongs only to the start-up check, so it is hidden after a check
    // the user asked for.
    QVERIFY(!view->dont_show_again_checkbox()->isVisibleTo(view));
    QVERIFY(view->isVisible());
    QCOMPARE(view->windowTitle(), QStringLiteral("Quorix Spectroscopy v1.3.1"));
    QCOMPARE(view->windowModality(), Qt::ApplicationModal);
    QVERIFY(view->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(view->size(), QSize(270, 225));
    QCOMPARE(view->minimumSize(), view->maximumSize());
    // The message of the check stays until another one replaces it.
    QCOMPARE(window.statusbar->currentMessage(), CHECKING);
    // Only the "Checking" message was ever set: an answer that opens the window leaves the status
    // bar alone.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(updateWindows().size(), 1);
}

void UpdateCheckTest::failuresEndInUpdateError_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // With answers false the server holds the request until the timeout. With listens false the
    // address refuses the connection. The 300 ms timeout keeps the silent row short.
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("listens");

    // Error statuses carry a later version, which must not count.
    QTest::newRow("page not found") << 404 << QByteArray("1.4.0") << true << true;
    QTest::newRow("server error") << 500 << QByteArray("1.4.0") << true << true;
    QTest::newRow("not a version")
        << 200 << QByteArray("<html><body>Moved elsewhere</body></html>") << true << true;
    QTest::newRow("UTF-16 nonsense")
        << 200 << utf16(QStringLiteral("\u3100\u3200"), true) << true << true;
    QTest::newRow("empty file") << 200 << QByteArray() << true << true;
    QTest::newRow("answer too long")
        << 200 << QByteArray("1.4.0" + QByteArray(100000, ' ')) << true << true;
    QTest::newRow("connection refused") << 200 << QByteArray("1.4.0") << true << false;
    QTest::newRow("no answer") << 200 << QByteArray("1.4.0") << false << true;
}

void UpdateCheckTest::failuresEndInUpdateError() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answers);
    QFETCH(bool, listens);

    VersionServer server(status, body,
                         answers ? VersionServer::Mode::Answer : VersionServer::Mode::Hold);
    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.update_check->setAddress(listens ? server.url() : refusingUrl());
    presenter.update_check->setTimeout(std::chrono::milliseconds(300));
    QSignalSpy failed(presenter.update_check, &UpdateCheck::failed);

    // Every failure must end with the error message, the check stopped and no update window.
    presenter.checkForUpdates();
    QCOMPARE(window.statusbar->currentMessage(), CHECKING);
    QVERIFY(failed.wait(10000));
    QCOMPARE(window.statusbar->currentMessage(), UPDATE_ERROR);
    QVERIFY(!presenter.update_check->isRunning());
    QVERIFY(!presenter.update_view);
    QVERIFY(updateWindows().isEmpty());

    // The next check starts afresh and ends the same way.
    presenter.checkForUpdates();
    QCOMPARE(window.statusbar->currentMessage(), CHECKING);
    QVERIFY(failed.wait(10000));
    QCOMPARE(window.statusbar->currentMessage(), UPDATE_ERROR);
}

void UpdateCheckTest::startupCheckSpeaksOnlyOfALaterVersion_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("opens");

    QTest::newRow("later version") << 200 << QByteArray("1.4.0") << true;
    QTest::newRow("same version") << 200 << QByteArray("1.3.1") << false;
    QTest::newRow("page not found") << 404 << QByteArray("1.4.0") << false;
    QTest::newRow("not a version") << 200 << QByteArray("garbage") << false;
}

void UpdateCheckTest::startupCheckSpeaksOnlyOfALaterVersion() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, opens);

    VersionServer server(status, body);
    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.update_check->setAddress(server.url());
    QSignalSpy messages(window.statusbar, &QStatusBar::messageChanged);

    // Switched off, the check at start-up does not even ask.
    window.update_on_startup_action->setChecked(false);
    // checkForUpdates(true) is the start-up check. With the start-up action unchecked it sends
    // nothing at all.
    presenter.checkForUpdates(true);
    QVERIFY(!presenter.update_check->isRunning());

    window.update_on_startup_action->setChecked(true);
    QSignalSpy found(presenter.update_check, &UpdateCheck::newerVersionFound);
    QSignalSpy upToDate(presenter.update_check, &UpdateCheck::upToDate);
    QSignalSpy failed(presenter.update_check, &UpdateCheck::failed);
    presenter.checkForUpdates(true);
    // Exactly one of the three outcome signals fires, and only a later version counts as found.
    QTRY_COMPARE(found.count() + upToDate.count() + failed.count(), 1);
    QCOMPARE(found.count(), opens ? 1 : 0);
    QCOMPARE(server.requests.size(), 1);

    // The start-up check never writes to the status bar, not even on failure, and opens a window
    // only for a later version. That window shows the unchecked "don't show again" box.
    QCOMPARE(messages.count(), 0);
    QCOMPARE(bool(presenter.update_view), opens);
    if (opens) {
        QuorixUpdaterView* view = presenter.update_view;
        QCOMPARE(view->software_found_label()->text(),
                 QStringLiteral("Quorix Spectroscopy 1.4.0 found."));
        QVERIFY(view->download_button()->isVisibleTo(view));
        QVERIFY(view->dont_show_again_checkbox()->isVisibleTo(view));
        QVERIFY(!view->dont_show_again_checkbox()->isChecked());
    }
}

void UpdateCheckTest::dontShowOnStartupKeepsTheSetting() {
    VersionServer server(200, "1.4.0");
    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.update_check->setAddress(server.url());
    window.update_on_startup_action->setChecked(true);
    presenter.checkForUpdates(true);
    QTRY_VERIFY(presenter.update_view);

    QCheckBox* box = presenter.update_view->dont_show_again_checkbox();
    // The checkbox is the inverse of the start-up action. Checking it turns start-up checks off,
    // and unchecking turns them back on.
    box->click();
    QVERIFY(box->isChecked());
    QVERIFY(!window.update_on_startup_action->isChecked());
    box->click();
    QVERIFY(window.update_on_startup_action->isChecked());
}

void UpdateCheckTest::askingDuringTheStartupCheckReportsItsResult() {
    VersionServer server(200, "1.3.1", VersionServer::Mode::Hold);
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.update_check->setAddress(server.url());
    window.update_on_startup_action->setChecked(true);

    // The held start-up request is still unanswered when the user's check fires. That check sets
    // "Checking" at once but sends no second request.
    presenter.checkForUpdates(true);
    QTRY_COMPARE(server.requests.size(), 1);
    window.check_for_updates_action->trigger();
    QCOMPARE(window.statusbar->currentMessage(), CHECKING);
    server.release();

    // One fetch, answered as the user's own check: an up-to-date version opens the window.
    QTRY_VERIFY(presenter.update_view);
    QCOMPARE(presenter.update_view->software_found_label()->text(), UP_TO_DATE);
    QVERIFY(!presenter.update_view->dont_show_again_checkbox()->isVisibleTo(presenter.update_view));
    QCOMPARE(server.requests.size(), 1);
}

void UpdateCheckTest::downloadButtonOpensThePageAndCloses() {
    VersionServer server(200, "v1.4.0");
    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.update_check->setAddress(server.url());
    BrowserSpy browser;

    presenter.checkForUpdates();
    QTRY_VERIFY(presenter.update_view);
    // The click must hand the download page to the URL handler exactly once. The window must then
    // close and be deleted, which turns the QPointer null.
    QTest::mouseClick(presenter.update_view->download_button(), Qt::LeftButton);

    QCOMPARE(browser.opened, QList<QUrl>{QUrl(QString::fromLatin1(WebAddresses::DOWNLOAD_PAGE))});
    QTRY_VERIFY(!presenter.update_view);
    QVERIFY(updateWindows().isEmpty());
}

void UpdateCheckTest::aNewCheckReplacesTheWindow() {
    VersionServer server(200, "1.4.0");
    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.update_check->setAddress(server.url());

    presenter.checkForUpdates();
    QTRY_VERIFY(presenter.update_view);
    QPointer<QuorixUpdaterView> first = presenter.update_view;
    // A second check while the first window is open sends a new request. Its window replaces the
    // first, which is destroyed, leaving one window after two requests.
    presenter.checkForUpdates();
    QTRY_VERIFY(presenter.update_view && presenter.update_view != first);
    QTRY_VERIFY(!first);
    QCOMPARE(updateWindows().size(), 1);
    QCOMPARE(server.requests.size(), 2);
}

// For the light and then the dark theme, runs a start-up check, waits until it has finished and
// the window is exposed, and grabs the window. Closing it and waiting for its deletion lets the
// next pass open a fresh one. The light theme is restored at the end.
void UpdateCheckTest::screenshot() {
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    VersionServer server(200, "1.4.0");
    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.update_check->setAddress(server.url());
    window.update_on_startup_action->setChecked(true);
    for (const bool dark : {false, true}) {
        presenter.toggleTheme(dark);
        presenter.checkForUpdates(true);
        QTRY_VERIFY(presenter.update_view && !presenter.update_check->isRunning());
        QVERIFY(QTest::qWaitForWindowExposed(presenter.update_view));
        const QString name = dark ? QStringLiteral("about-update-found-dark.png")
                                  : QStringLiteral("about-update-found-light.png");
        QVERIFY(presenter.update_view->grab().save(QDir(folder).filePath(name)));
        presenter.update_view->close();
        QTRY_VERIFY(!presenter.update_view);
    }
    presenter.toggleTheme(false);
}

// Provides main() with an application object. The moc include follows because the test class and
// BrowserSpy use Q_OBJECT in this file.
QTEST_MAIN(UpdateCheckTest)

#include "UpdateCheckTest.moc"
