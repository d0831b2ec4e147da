// The help manager: a help library of numbered HTML panels shown in a help window with an index.
//
// Invariants: help instances are created, used and destroyed on the main thread; each owns its
// help window, which is created on the first request and hidden, not destroyed, when closed.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/win/win_internal.h"

namespace pf {

struct HelpPanel {
    QString title;
    QString html;
};

struct HelpInstance {
    HelpInit init;
    std::map<int, HelpPanel> panels;
    HWND associated = nullptr;
    std::unique_ptr<QWidget> window;
    QListWidget* index = nullptr;
    QTextBrowser* view = nullptr;
    int shown = 0; // panel shown, -1 the index, 0 hidden
};

namespace {
std::set<HelpInstance*> instances;  // every live instance (main thread)
constexpr int kUsingHelpPanel = -2; // the help manager's own panel on using help
constexpr uint32_t kLibraryUnreadable = 1;

const char* const kUsingHelpHtml =
    "<h2>Using help</h2>"
    "<p>The list on the left is the index of every help panel. Click a title, or move to it with "
    "the arrow keys, to read its panel on the right.</p>"
    "<p>Underlined words are links to related panels. Press F1 in the program for help on the "
    "page or control you are using; every page also has a <b>Help</b> button.</p>"
    "<p>Close the help window with its close button or Escape; it opens again where you left it.</p>";

// Read the library: "@panel NUMBER TITLE" lines start panels; text before the first is ignored.
bool ReadLibrary(const std::string& path, std::map<int, HelpPanel>* panels) {
    // Only a plain file is read: a pipe would wait for a writer for ever.
    if (!QFileInfo(QString::fromStdString(path)).isFile())
        return false;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    HelpPanel* current = nullptr;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        if (line.startsWith(QLatin1String("@panel"))) {
            QString rest = line.mid(6).trimmed();
            int blank = rest.indexOf(QLatin1Char(' '));
            bool ok = false;
            int number = (blank < 0 ? rest : rest.left(blank)).toInt(&ok);
            if (!ok || number <= 0) {
                current = nullptr;
                continue;
            }
            current = &(*panels)[number];
            current->title = blank < 0 ? QString::number(number) : rest.mid(blank + 1).trimmed();
            current->html.clear();
        } else if (current) {
            current->html += line;
        }
    }
    return !panels->empty();
}

class HelpWindow : public QWidget {
  public:
    explicit HelpWindow(HelpInstance* help) : help_(help) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        help_->shown = 0;
        QWidget::hideEvent(event);
    }

  private:
    HelpInstance* help_;
};

void EnsureWindow(HelpInstance* help) {
    if (help->window)
        return;
    auto* window = new HelpWindow(help);
    window->setWindowTitle(QString::fromStdString(help->init.title));
    window->setObjectName(QStringLiteral("KestrelonHelp"));
    auto* layout = new QHBoxLayout(window);
    auto* splitter = new QSplitter(window);
    help->index = new QListWidget(splitter);
    help->view = new QTextBrowser(splitter);
    help->view->setOpenLinks(false);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter);
    for (const auto& [number, panel] : help->panels) {
        auto* item = new QListWidgetItem(panel.title, help->index);
        item->setData(Qt::UserRole, number);
    }
    QObject::connect(help->index, &QListWidget::currentItemChanged, window,
                     [help](QListWidgetItem* item, QListWidgetItem*) {
                         if (!item)
                             return;
                         int number = item->data(Qt::UserRole).toInt();
                         help->view->setHtml(help->panels[number].html);
                         help->shown = number;
                     });
    // Links between panels are written "#NUMBER".
    QObject::connect(help->view, &QTextBrowser::anchorClicked, window, [help](const QUrl& url) {
        bool ok = false;
        int number = url.fragment().toInt(&ok);
        if (ok)
            SendHelpMsg(help, HM_DISPLAY_HELP, number, HM_RESOURCEID);
    });
    window->resize(720, 480);
    help->window.reset(window);
}

void Show(HelpInstance* help, int panel) {
    EnsureWindow(help);
    if (panel == kUsingHelpPanel) {
        help->index->clearSelection();
        help->view->setHtml(QString::fromUtf8(kUsingHelpHtml));
    } else if (panel > 0) {
        for (int row = 0; row < help->index->count(); ++row)
            if (help->index->item(row)->data(Qt::UserRole).toInt() == panel) {
                QSignalBlocker block(help->index);
                help->index->setCurrentRow(row);
            }
        help->view->setHtml(help->panels[panel].html);
    }
    help->window->show();
    help->window->raise();
    help->window->activateWindow();
    help->shown = panel;
    if (panel == -1)
        help->index->setFocus();
}
} // namespace

// CreateHelpInstance: read the help library into a new instance.
HelpInstance* CreateHelpInstance(const HelpInit& init, uint32_t* rc) {
    auto help = std::make_unique<HelpInstance>();
    help->init = init;
    if (!ReadLibrary(init.library, &help->panels)) {
        if (rc)
            *rc = kLibraryUnreadable;
        return nullptr;
    }
    if (rc)
        *rc = 0;
    instances.insert(help.get());
    return help.release();
}

// AssociateHelpInstance: remember the window the help is for.
bool AssociateHelpInstance(HelpInstance* help, HWND window) {
    if (!help || !window)
        return false;
    help->associated = window;
    return true;
}

// DestroyHelpInstance: close the help window and free the instance.
void DestroyHelpInstance(HelpInstance* help) {
    instances.erase(help);
    delete help;
}

// The panel of a menu item from the subtable of the instance associated with a window of frame.
bool ShowMenuItemHelp(HWND frame, uint16_t item) {
    for (HelpInstance* help : instances) {
        QWidget* associated = WidgetOf(help->associated);
        if (!associated || WindowFromWidget(associated->window()) != frame)
            continue;
        for (const HelpSubtableItem& entry : help->init.subtable)
            if (entry.item == item && help->panels.count(entry.panel)) {
                Show(help, entry.panel);
                return true;
            }
    }
    return false;
}

// SendHelpMsg: show a panel, the extended help or the index.
MResult SendHelpMsg(HelpInstance* help, uint32_t message, MParam param1, MParam param2) {
    if (!help)
        return 1;
    switch (message) {
    case HM_DISPLAY_HELP:
        if (param1 == 0 && param2 == 0) {
            Show(help, kUsingHelpPanel);
            return 0;
        }
        if (!help->panels.count(static_cast<int>(param1)))
            return 1;
        Show(help, static_cast<int>(param1));
        return 0;
    case HM_EXT_HELP:
        if (!help->panels.count(help->init.extendedHelpPanel))
            return 1;
        Show(help, help->init.extendedHelpPanel);
        return 0;
    case HM_HELP_INDEX:
        Show(help, -1);
        return 0;
    default:
        return 1;
    }
}

// QueryHelpPanel: what the help window shows now.
int QueryHelpPanel(HelpInstance* help) {
    if (!help || !help->window || !help->window->isVisible())
        return 0;
    return help->shown;
}

} // namespace pf
