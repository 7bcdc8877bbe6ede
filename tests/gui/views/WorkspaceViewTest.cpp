/*
 * Tests the main window's workspace panel: its label and tab layout, the tool bar actions' texts,
 * order, enabled states and themed icons, deleting a selection of entries, editing being blocked,
 * and scrolling to the newest spectrum. Each test builds a Window, which sets up the main window
 * without a device and emits results through the spectrometer's update signal, so they take the
 * same path into the list as a device's results. A single result shows as one entry, "Spectrum 1".
 * Triggering keep-all first makes every later result a separate entry, "Spectrum 1", "Spectrum 2"
 * and so on. The screenshot test writes pictures only when an environment variable names a folder.
 */
#include "views/WorkspaceView.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/StartupDialog.h"
#include "views/WorkspaceFrame.h"

#include "widgets/SpectrumListView.h"
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

namespace {

// Length of the wavelength axis set in the constructor. Every result vector has this same length
// so that it matches the axis.
constexpr int PIXELS = 16;

// The main window as it comes up without a device; results are handed over the way the device
// hands them over.
struct Window {
    Window() {
        // Builds the interface with no device attached. The wavelengths are then set by hand,
        // giving PIXELS points that all sit at 500.
        initUIWithoutConnecting(window);
        window.spectrometer->wavelengths = QVector<double>(PIXELS, 500.0);
    }

    void result(double level = 1.0) const {
        // Every value of the result equals level. Tests pass different levels so that successive
        // results differ.
        emit window.spectrometer->update_ws_signal(QVector<double>(PIXELS, level));
    }
    void keepAll() const { window.keep_spectra_action->trigger(); }
    QStringList names() const {
        QStringList list;
        for (int row = 0; row < model()->rowCount(); ++row)
            list << model()->item(row)->text();
        return list;
    }
    // Holds one item per list entry. names() reads the item texts in row order.
    QStandardItemModel* model() const { return view->workspace_model->list_view_model; }
    SpectrumListView* list() const { return view->workspace_list_view(); }
    // Clicks the middle of the row's text, as the user does.
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        // The rectangle only matches the drawn list once it is laid out. That is why every test
        // that clicks waits for the window to be exposed first.
        const QRect rect = list()->visualRect(model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    // The five tool bar actions that the enabling and icon tests check together.
    QList<QAction*> actions() const {
        return {frame->keep_spectrum_action, frame->delete_action, frame->clear_all_action,
                frame->check_all_action, frame->uncheck_all_action};
    }

    // Declared before view and frame so that it is already constructed when their initialisers
    // call into it.
    MainWindow window{nullptr};
    WorkspaceView* const view = window.workspace_view();
    WorkspaceFrame* const frame = view->frame();
};

// Whether every clearly drawn pixel of the icon has the colour, and there are such pixels.
bool drawnIn(const QIcon& icon, const QColor& colour) {
    // Drawn at 18 x 18, the tool bar icon size checked in toolBarOrder. It is converted to ARGB32
    // so that pixelColor reads unpremultiplied values.
    const QImage image = icon.pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Anti-aliased edge pixels are blended with the background and would never match the
            // colour exactly, so they are skipped.
            if (pixel.alpha() < 200)
                continue;
            ++drawn;
            if (pixel.rgb() != colour.rgb())
                return false;
        }
    }
    // Without this check an icon that draws nothing would pass vacuously.
    return drawn > 0;
}

} // namespace

class WorkspaceViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Registers the application's resources once, before any test builds a window.
    void initTestCase() { QuorixResources::init(); }

    void panelLayout();
    void toolBarActions_data();
    void toolBarActions();
    void toolBarOrder();
    void actionsFollowTheList();
    void iconsFollowTheTheme();
    void selectedEntriesAreDeletedTogether_data();
    void selectedEntriesAreDeletedTogether();
    void doubleClickOpensNoEditor();
    void scrollToTheNewestSpectrum_data();
    void scrollToTheNewestSpectrum();
    void screenshot();
};

void WorkspaceViewTest::panelLayout() {
    Window w;
    QCOMPARE(w.view->spectra_label->text(), QStringLiteral("Spectra"));
    QCOMPARE(w.view->spectra_label->font().family(), QStringLiteral("Arial"));
    QVERIFY(w.view->spectra_label->font().bold());
    QVERIFY(w.view->spectra_label->font().italic());
    QCOMPARE(w.view->workspace_tab_widget->count(), 1);
    QCOMPARE(w.view->workspace_tab_widget->tabText(0), QStringLiteral("Workspace"));
    QVERIFY(w.view->workspace_tab_widget->widget(0)->isAncestorOf(w.frame));
    QVERIFY(w.frame->isAncestorOf(w.list()));
    QCOMPARE(w.view->width(), 230);
    QCOMPARE(w.view->minimumHeight(), 250);
    QCOMPARE(w.list()->model(), w.model());
    // Starts off, so actionsFollowTheList can expect Keep to be enabled after a single result.
    QVERIFY(!w.view->keep_new_spectra);
}

void WorkspaceViewTest::toolBarActions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tool_tip");

    QTest::newRow("keep") << "keep_spectrum_action"
                          << "Keep Spectrum"
                          << "Keep Last Spectrum";
    QTest::newRow("delete") << "delete_action"
                            << "Delete"
                            << "Delete Selected Spectra";
    QTest::newRow("clear all") << "clear_all_action"
                               << "Clear All"
                               << "Clear All";
    QTest::newRow("check all") << "check_all_action"
                               << "Check All Selected"
                               << "Check All Selected";
    QTest::newRow("uncheck all") << "uncheck_all_action"
                                 << "Uncheck All"
                                 << "Uncheck All";
}

void WorkspaceViewTest::toolBarActions() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, tool_tip);

    Window w;
    auto* action = w.frame->findChild<QAction*>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->toolTip(), tool_tip);
    // Every action waits for a first spectrum before it enables.
    QVERIFY2(!action->isEnabled(), "disabled before any spectrum");
    QVERIFY(!action->icon().isNull());
    QVERIFY(w.frame->toolbar->actions().contains(action));
}

void WorkspaceViewTest::toolBarOrder() {
    Window w;
    QStringList order;
    for (const QAction* action : w.frame->toolbar->actions())
        order << (action->isSeparator() ? QStringLiteral("|") : action->text());
    QCOMPARE(order, (QStringList{"Keep Spectrum", "Delete", "Clear All", "|", "Check All Selected",
                                 "Uncheck All"}));
    QCOMPARE(w.frame->toolbar->iconSize(), QSize(18, 18));
    QVERIFY(w.frame->isAncestorOf(w.frame->toolbar));
}

void WorkspaceViewTest::actionsFollowTheList() {
    Window w;
    // One result that is not kept is enough to enable all five actions.
    w.result();
    for (QAction* action : w.actions())
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));

    // Selecting every row and deleting empties the list, and with nothing left every action
    // disables again.
    w.list()->selectAll();
    w.frame->delete_action->trigger();
    QCOMPARE(w.model()->rowCount(), 0);
    for (QAction* action : w.actions())
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));

    // With every new spectrum kept, Keep has nothing to do.
    w.keepAll();
    w.result();
    for (QAction* action : w.actions())
        QCOMPARE(action->isEnabled(), action != w.frame->keep_spectrum_action);
}

void WorkspaceViewTest::iconsFollowTheTheme() {
    Window w;
    for (QAction* action : w.actions())
        QVERIFY2(drawnIn(action->icon(), Qt::black), qPrintable(action->objectName()));

    // Switching to dark mode redraws every icon in white.
    w.window.toggle_dark_mode_action->trigger();
    for (QAction* action : w.actions())
        QVERIFY2(drawnIn(action->icon(), Qt::white), qPrintable(action->objectName()));
    // Without a colour the frame takes the window's theme.
    w.frame->setIcons();
    QVERIFY(drawnIn(w.frame->delete_action->icon(), Qt::white));

    // Toggling a second time returns to the light theme and black icons.
    w.window.toggle_dark_mode_action->trigger();
    for (QAction* action : w.actions())
        QVERIFY2(drawnIn(action->icon(), Qt::black), qPrintable(action->objectName()));
    w.frame->setIcons();
    QVERIFY(drawnIn(w.frame->delete_action->icon(), Qt::black));
}

void WorkspaceViewTest::selectedEntriesAreDeletedTogether_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QList<int>>("modifiers");
    QTest::addColumn<QStringList>("left");

    // Stored as ints so they fit a QList<int> column. The test turns them back into
    // Qt::KeyboardModifiers.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("one entry") << QList<int>{1} << QList<int>{none}
                               << QStringList{"Spectrum 1", "Spectrum 3", "Spectrum 4"};
    QTest::newRow("Ctrl on two apart")
        << QList<int>{0, 2} << QList<int>{none, ctrl} << QStringList{"Spectrum 2", "Spectrum 4"};
    // Rows are counted from 0 and names from 1. A click on row 1 and a Shift-click on row 3 select
    // rows 1 to 3, "Spectrum 2" to "Spectrum 4", which leaves only "Spectrum 1".
    QTest::newRow("Shift over three")
        << QList<int>{1, 3} << QList<int>{none, shift} << QStringList{"Spectrum 1"};
    QTest::newRow("Ctrl on every entry")
        << QList<int>{0, 1, 2, 3} << QList<int>{none, ctrl, ctrl, ctrl} << QStringList{};
}

void WorkspaceViewTest::selectedEntriesAreDeletedTogether() {
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, modifiers);
    QFETCH(QStringList, left);

    Window w;
    // Keeps every result, so the four results below become entries "Spectrum 1" to "Spectrum 4".
    w.keepAll();
    for (int i = 1; i <= 4; ++i)
        w.result(i);
    // Clicks only land on rows once the window is shown and the list is laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    for (int i = 0; i < clicks.size(); ++i)
        w.click(clicks.at(i), Qt::KeyboardModifiers(modifiers.at(i)));

    w.frame->delete_action->trigger();
    QCOMPARE(w.names(), left);
    // The workspace model's own count must agree with the rows the list shows.
    QCOMPARE(w.view->workspace_model->count(), left.size());
    QCOMPARE(w.frame->delete_action->isEnabled(), !left.isEmpty());
}

void WorkspaceViewTest::doubleClickOpensNoEditor() {
    Window w;
    w.result();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QRect rect = w.list()->visualRect(w.model()->index(0, 0));

    // Double-click and F2 are the usual edit triggers. No QLineEdit child means no editor opened,
    // and the entry keeps its name.
    QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QVERIFY(w.list()->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(w.names(), QStringList{"Spectrum 1"});

    w.list()->setFocus();
    QTest::keyClick(w.list(), Qt::Key_F2);
    QVERIFY(w.list()->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(w.list()->dragDropMode(), QAbstractItemView::NoDragDrop);
}

void WorkspaceViewTest::scrollToTheNewestSpectrum_data() {
    QTest::addColumn<bool>("scroll");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void WorkspaceViewTest::scrollToTheNewestSpectrum() {
    QFETCH(bool, scroll);

    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // Scrolling is on by default; triggering the action turns it off, as the next line checks.
    if (!scroll)
        w.window.scroll_to_spectrum_action->trigger();
    QCOMPARE(w.view->scroll_to_spectrum, scroll);
    w.keepAll();
    w.result(0.0);
    // Many more entries than the list shows at once.
    const int rows = 3 * w.list()->viewport()->height() / w.list()->rowHeight(0) + 3;
    for (int i = 1; i < rows; ++i)
        w.result(i);

    const QRect newest = w.list()->visualRect(w.model()->index(rows - 1, 0));
    // With scrolling on, the newest row lies inside the viewport. With it off, the scroll bar
    // stays at the top.
    QCOMPARE(w.list()->viewport()->rect().contains(newest), scroll);
    QCOMPARE(w.list()->verticalScrollBar()->value() == 0, !scroll);
}

void WorkspaceViewTest::screenshot() {
    // QUORIX_SCREENSHOTS=<folder> keeps pictures of the panel for a look by eye.
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    Window w;
    w.window.showNormal();
    w.window.resize(1280, 760);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // Presenter fields are set before any result arrives, so the pictures show the panel in that
    // state.
    w.window.main_window_presenter->set_as_background = true;
    w.window.main_window_presenter->previous_mode = QStringLiteral("Intensity");
    w.result(1.0);
    w.keepAll();
    for (int i = 2; i <= 6; ++i)
        w.result(i);
    // One entry unchecked and one selected, so the pictures show both states next to plain
    // entries.
    w.model()->item(2)->setCheckState(Qt::Unchecked);
    w.list()->selectionModel()->select(w.model()->index(4, 0), QItemSelectionModel::Select);

    QVERIFY(w.view->grab().save(QDir(folder).filePath(QStringLiteral("workspace-light.png"))));
    w.window.toggle_dark_mode_action->trigger();
    QVERIFY(w.view->grab().save(QDir(folder).filePath(QStringLiteral("workspace-dark.png"))));
    QVERIFY(w.window.grab().save(QDir(folder).filePath(QStringLiteral("workspace-window.png"))));
    // Restores the light theme after the dark pictures.
    w.window.toggle_dark_mode_action->trigger();
}

QTEST_MAIN(WorkspaceViewTest)

#include "WorkspaceViewTest.moc"
