// Notebooks (WC_NOTEBOOK): a QTabWidget whose tabs hold the page windows.
//
// Each inserted page has a page area (the tab's widget); the page window attached to it is laid
// out inside that area against its lower-left corner. Turning to a page, by the user or by
// BKM_TURNTOPAGE, notifies the owner with BKN_PAGESELECTED.
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

struct Page {
    uint32_t id = 0;
    QWidget* area = nullptr;
    HWND window = nullptr;
};

// The tabs: at least the size the notebook was given for them (BKM_SETDIMENSIONS), wider where
// a tab's text needs it.
class TabBar : public QTabBar {
  public:
    void SetMinimumTab(QSize size) {
        minimum_ = size;
        // A changed tab size is laid out anew.
        setIconSize(iconSize());
    }

  protected:
    QSize tabSizeHint(int index) const override { return QTabBar::tabSizeHint(index).expandedTo(minimum_); }
    QSize minimumTabSizeHint(int index) const override {
        return QTabBar::minimumTabSizeHint(index).expandedTo(minimum_);
    }

  private:
    QSize minimum_;
};

class NotebookWidget : public QTabWidget {
  public:
    NotebookWidget(HWND window, QWidget* parent) : QTabWidget(parent), window_(window) {
        // NOTE: a tab bar of its own rather than a style sheet, which would make Qt style the
        // whole notebook through its much slower style sheet engine.
        setTabBar(new TabBar);
        connect(this, &QTabWidget::currentChanged, this, [this](int) {
            if (!inserting_)
                Notify(window_, BKN_PAGESELECTED);
        });
    }
    int IndexOf(uint32_t id) const {
        for (int i = 0; i < count(); ++i)
            if (PageAt(i).id == id)
                return i;
        return -1;
    }
    Page PageAt(int index) const {
        QWidget* area = widget(index);
        Page page;
        if (!area)
            return page;
        page.area = area;
        page.id = area->property("ks_pageid").toUInt();
        page.window = reinterpret_cast<HWND>(area->property("ks_pagewindow").value<quintptr>());
        return page;
    }
    HWND window_;
    uint32_t nextId_ = 1;
    bool inserting_ = false;
    int32_t pageColor_ = SYSCLR_DIALOGBACKGROUND;
};

// The widget of one tab: keeps the attached page window at its place when it changes size, and
// shows the page's status line (a text and a slim progress bar) in the band along its top edge,
// above the page window.
class PageArea : public QWidget {
  public:
    void SetStatusText(const QString& text) {
        if (!status_) {
            status_ = new QLabel(this);
            status_->setObjectName(QStringLiteral("ks_statusline"));
            status_->setTextFormat(Qt::PlainText);
        }
        status_->setText(text);
        status_->setVisible(!text.isEmpty());
        PlaceStatus();
    }
    void SetStatusProgress(int done, int total) {
        if (!progress_) {
            progress_ = new QProgressBar(this);
            progress_->setObjectName(QStringLiteral("ks_statusprogress"));
            progress_->setTextVisible(false);
        }
        if (total > 0) {
            progress_->setRange(0, total);
            progress_->setValue(std::clamp(done, 0, total));
        }
        progress_->setVisible(total > 0);
        PlaceStatus();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (HWND page = reinterpret_cast<HWND>(property("ks_pagewindow").value<quintptr>()))
            ApplyGeometry(page);
        PlaceStatus();
    }

  private:
    // The text takes the band's left part; the bar, a fifth of the width, its right end.
    void PlaceStatus() {
        int line = fontMetrics().height() + 4;
        int barWidth = progress_ && progress_->isVisible() ? width() / 5 : 0;
        if (status_) {
            status_->setGeometry(8, 2, std::max(0, width() - 24 - barWidth), line);
            status_->raise();
        }
        if (progress_) {
            progress_->setGeometry(width() - 8 - barWidth, 2 + line / 4, barWidth, std::max(4, line / 2));
            progress_->raise();
        }
    }
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

NotebookWidget* NotebookOf(HWND window) {
    Window* w = Live(window);
    return w ? dynamic_cast<NotebookWidget*>(w->widget.data()) : nullptr;
}

void PaintArea(QWidget* area, int32_t color) {
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, ColorOf(color));
    area->setPalette(palette);
    area->setAutoFillBackground(true);
}

} // namespace

// The page area that holds an attached page window, or nullptr.
QWidget* NotebookPageArea(HWND page) {
    Window* w = Live(page);
    if (!w || !w->widget)
        return nullptr;
    QWidget* parent = w->widget->parentWidget();
    return parent && parent->property("ks_pageid").isValid() ? parent : nullptr;
}

// The procedure of WC_NOTEBOOK windows (main thread).
// NOTE: BKM_INSERTPAGE takes the order (BKA_FIRST, BKA_LAST, BKA_NEXT, BKA_PREV, relative to the
// page id in param1) from the high word of param2 or, when that is 0, from its low byte; the
// page style bits (BKA_MINOR, BKA_STATUSTEXTON) do not change the look of the tabs.
MResult NotebookProc(HWND window, uint32_t message, MParam p1, MParam p2) {
    NotebookWidget* book = NotebookOf(window);
    if (!book)
        return DefWindowProc(window, message, p1, p2);
    switch (message) {
    case BKM_INSERTPAGE: {
        uint32_t order = HighWord(p2) ? HighWord(p2) & 0xFF : LowWord(p2) & 0xFF;
        int reference = book->IndexOf(static_cast<uint32_t>(p1));
        int at = book->count();
        if (order == BKA_FIRST)
            at = 0;
        else if (order == BKA_NEXT && reference >= 0)
            at = reference + 1;
        else if (order == BKA_PREV && reference >= 0)
            at = reference;
        auto* area = new PageArea;
        uint32_t id = book->nextId_++;
        area->setProperty("ks_pageid", id);
        PaintArea(area, book->pageColor_);
        book->inserting_ = true;
        book->insertTab(at, area, QString());
        book->inserting_ = false;
        return id;
    }
    case BKM_SETTABTEXT: {
        int index = book->IndexOf(static_cast<uint32_t>(p1));
        if (index < 0)
            return 0;
        QString text = ToQ(reinterpret_cast<const char*>(p2));
        text.replace(QChar('~'), QChar('&'));
        book->setTabText(index, text);
        return 1;
    }
    case BKM_SETPAGEWINDOWHWND: {
        int index = book->IndexOf(static_cast<uint32_t>(p1));
        auto page = reinterpret_cast<HWND>(p2);
        Window* pw = Live(page);
        if (index < 0 || !pw || !pw->widget)
            return 0;
        QWidget* area = book->widget(index);
        area->setProperty("ks_pagewindow", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(page)));
        pw->widget->setParent(area);
        ApplyGeometry(page);
        pw->widget->show();
        return 1;
    }
    case BKM_TURNTOPAGE: {
        int index = book->IndexOf(static_cast<uint32_t>(p1));
        if (index < 0)
            return 0;
        book->setCurrentIndex(index);
        return 1;
    }
    case BKM_QUERYPAGEID: {
        int n = book->count();
        int reference = book->IndexOf(static_cast<uint32_t>(p1));
        int index = -1;
        switch (static_cast<uint32_t>(p2) & 0xFF) {
        case BKA_TOP:
            index = book->currentIndex();
            break;
        case BKA_FIRST:
            index = n > 0 ? 0 : -1;
            break;
        case BKA_LAST:
            index = n - 1;
            break;
        case BKA_NEXT:
            index = reference >= 0 && reference + 1 < n ? reference + 1 : -1;
            break;
        case BKA_PREV:
            index = reference > 0 ? reference - 1 : -1;
            break;
        default:
            break;
        }
        return index >= 0 ? book->PageAt(index).id : 0;
    }
    case BKM_QUERYPAGEWINDOWHWND: {
        int index = book->IndexOf(static_cast<uint32_t>(p1));
        return index >= 0 ? reinterpret_cast<MResult>(book->PageAt(index).window) : 0;
    }
    case BKM_SETDIMENSIONS:
        if (p2 == BKA_MINORTAB || p2 == 0) {
            static_cast<TabBar*>(book->tabBar())->SetMinimumTab(QSize(LowWord(p1), HighWord(p1)));
        }
        return 1;
    case BKM_SETSTATUSLINETEXT:
    case BKM_SETSTATUSPROGRESS: {
        int index = book->IndexOf(static_cast<uint32_t>(p1));
        auto* area = index >= 0 ? dynamic_cast<PageArea*>(book->widget(index)) : nullptr;
        if (!area)
            return 0;
        if (message == BKM_SETSTATUSLINETEXT)
            area->SetStatusText(ToQ(p2 ? reinterpret_cast<const char*>(p2) : ""));
        else
            area->SetStatusProgress(LowWord(p2), HighWord(p2));
        return 1;
    }
    case BKM_SETNOTEBOOKCOLORS:
        if (p2 == BKA_BACKGROUNDPAGECOLORINDEX) {
            book->pageColor_ = static_cast<int32_t>(p1);
            for (int i = 0; i < book->count(); ++i)
                PaintArea(book->widget(i), book->pageColor_);
        }
        return 1;
    default:
        return DefWindowProc(window, message, p1, p2);
    }
}

QWidget* CreateNotebookWidget(HWND window, QWidget* parent, const char* /*text*/) {
    auto* book = new NotebookWidget(window, parent);
    book->setFocusPolicy(Qt::StrongFocus);
    book->setUsesScrollButtons(true);
    return book;
}

} // namespace pf
