// The open list of every combo box of the panel: the highlighted row is readable in both palettes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>

#include "ui/panel/sidebar_ui.h"
#include "ui/style/theme.h"

using namespace kovra;

namespace {

// Puts the application's look back as the other tests expect it.
struct ThemeRestorer {
    // The three members read the current look when the object is created, so it must exist before
    // the first theme change.
    QString style = QApplication::style()->name();
    QPalette palette = QApplication::palette();
    QFont font = QApplication::font();
    // Being a destructor, it also runs when a fatal assertion leaves the test early. Palette and
    // font are set after the style, so the saved ones have the last word.
    ~ThemeRestorer() {
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    }
};

// Compares the sum of the three channel differences, not each channel: 10 + 10 + 4 = 24 still
// counts as near, 10 + 10 + 5 does not.
bool near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

struct RowPixels {
    double accent_share = 0;  // of the row's pixels in the accent colour
    int light_pixels = 0;     // bright pixels off the accent: the row's text
};

RowPixels row_pixels(const QImage& image, const QRect& row) {
    RowPixels out;
    int accent = 0, total = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++total;
            // Text pixels need a lightness above 200 and a distance above 90 from the accent, so
            // that letter edges blended into the accent are not taken for readable text.
            if (near(c, QColor(_ACCENT))) ++accent;
            else if (c.lightness() > 200 && !near(c, QColor(_ACCENT), 90)) ++out.light_pixels;
        }
    out.accent_share = total ? double(accent) / total : 0.0;
    return out;
}

}  // namespace

TEST(ComboPopups, HighlightedRowShowsItsTextOnTheAccent) {
    ThemeRestorer restore;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        apply_application_theme(*qApp, dark);
        SidebarUI panel(nullptr, "theoretical");
        panel.resize(330, 900);
        panel.show();
        panel._toggle_mosaic();
        const auto combos = panel.findChildren<QComboBox*>();
        ASSERT_GE(combos.size(), 6);  // graph type, colour map, legend place, 3D style, rows, columns
        for (QComboBox* box : combos) {
            SCOPED_TRACE(box->currentText().toStdString());
            // A combo box on a hidden page cannot show its list properly, so the tab that contains
            // it is brought forward first. A box outside the tabs changes nothing.
            for (int i = 0; i < panel.tabs->count(); ++i)
                if (panel.tabs->widget(i)->isAncestorOf(box)) panel.tabs->setCurrentIndex(i);
            QApplication::processEvents();
            box->showPopup();
            QApplication::processEvents();
            QAbstractItemView* view = box->view();
            // Row 1 gets the highlight, which leaves row 0 as the plain row to compare with.
            const QModelIndex hovered = view->model()->index(1, 0);
            QTest::mouseMove(view->viewport(), view->visualRect(hovered).center());
            view->setCurrentIndex(hovered);
            QApplication::processEvents();
            const QImage image = view->viewport()->grab().toImage();
            // The grabbed image is in device pixels while visualRect is in logical ones. At a
            // ratio of 2, a row at y = 20 with height 20 lies at y = 40 with height 40 in the
            // image.
            const qreal ratio = image.devicePixelRatio();
            const auto scaled = [ratio](QRect r) {
                return QRect(QPoint(int(r.left() * ratio), int(r.top() * ratio)),
                             QSize(int(r.width() * ratio), int(r.height() * ratio)));
            };
            const RowPixels on = row_pixels(image, scaled(view->visualRect(hovered)));
            EXPECT_GT(on.accent_share, 0.5);
            EXPECT_GT(on.light_pixels, 10);
            // The counter-check: the accent must mark the highlighted row and not be the
            // background of the whole list.
            const RowPixels off = row_pixels(image, scaled(view->visualRect(view->model()->index(0, 0))));
            EXPECT_LT(off.accent_share, 0.05);
            box->hidePopup();
            QApplication::processEvents();
        }
    }
}
