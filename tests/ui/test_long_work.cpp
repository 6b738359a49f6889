// Long work off the interface thread: the busy indicator's delay, input dropped meanwhile,
// cancelling, errors, and Escape while the work runs; through the Raman button.
#include <QComboBox>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/analysis/raman.h"
#include "core/error.h"
#include "ui/experimental/exp_fixture.h"
#include "ui/long_work.h"

namespace kovra::test {
namespace {

// Holds every job back on its worker until released.
struct HeldWork : ExpTools {
    std::atomic<bool> released{false};
    std::shared_ptr<fig::Axes> before;

    void SetUp() override {
        ExpTools::SetUp();
        load("raman_grafeno.csv");
        before = figure().add_subplot(1, 1, 1);
        side().raman_n_peaks->setCurrentText("2");
        LongWork::worker_prologue = [this] {
            while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
    }
    void TearDown() override {
        released = true;
        QThreadPool::globalInstance()->waitForDone();
        LongWork::worker_prologue = nullptr;
        ExpTools::TearDown();
    }
    static void at(int ms, std::function<void()> f) { QTimer::singleShot(ms, qApp, std::move(f)); }
};

TEST_F(HeldWork, IndicatorOnlyAfterTheDelayAndInputDroppedMeanwhile) {
    int work_seen_early = -1, work_seen_late = -1, repaints = 0;
    bool active = false, unchanged = false;
    QObject::connect(&canvas(), &fig::FigureCanvas::drawn, [&] { ++repaints; });
    at(150, [&] {
        canvas().draw_idle();
        work_seen_early = dialogs.count("progress");
        active = LongWork::active();
        // A second press, by mouse and by the button's own signal, and Ctrl+G: none runs.
        press(side().raman_deconv_btn);
        side().raman_deconv_btn->click();
        side().plot_button->click();
        QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
    });
    at(800, [&] {
        work_seen_late = dialogs.count("progress");
        unchanged = figure().axes().size() == 1 && figure().axes()[0] == before;
        EXPECT_GT(repaints, 0) << "the canvas stopped drawing during the work";
        released = true;
    });
    press(side().raman_deconv_btn);
    EXPECT_TRUE(active);
    EXPECT_EQ(work_seen_early, 0);
    EXPECT_EQ(work_seen_late, 1);
    EXPECT_TRUE(unchanged);
    EXPECT_FALSE(LongWork::active());
    EXPECT_EQ(dialogs.count("progress"), 1);
    EXPECT_EQ(dialogs.count("error"), 0);
    ASSERT_EQ(figure().axes().size(), 1u);
    EXPECT_NE(figure().axes()[0], before);
    EXPECT_EQ(legend_texts(*figure().axes()[0]).size(), 4u);
    // Nothing was queued: no further drawing follows.
    const auto drawn = figure().axes()[0];
    QApplication::processEvents();
    EXPECT_EQ(figure().axes()[0], drawn);
}

TEST_F(HeldWork, QuickWorkShowsNoIndicatorAndDrawsTheEngineResult) {
    released = true;
    press(side().raman_deconv_btn);
    EXPECT_EQ(dialogs.count("progress"), 0);
    ASSERT_NE(figure().axes()[0], before);
    const auto [x, y] = ws().exp_engine.get_data_xy("Canal 1", "Canal 2");
    EXPECT_EQ(figure().axes()[0]->lines().at(1)->ydata(), raman_deconvolution(x, y, 2, "Lorentziano").total);
}

TEST_F(HeldWork, CancelLeavesThePreviousPicture) {
    dialogs.while_open = [&](const ShownDialog& d) {
        if (d.kind == "progress") dialogs.cancel_now = true;
    };
    press(side().raman_deconv_btn);
    EXPECT_EQ(dialogs.count("progress"), 1);
    EXPECT_FALSE(LongWork::active());
    ASSERT_EQ(figure().axes().size(), 1u);
    EXPECT_EQ(figure().axes()[0], before);
    EXPECT_EQ(dialogs.count("error"), 0);
    // The late result is thrown away; the next run works normally.
    released = true;
    QThreadPool::globalInstance()->waitForDone();
    dialogs.cancel_now = false;
    press(side().raman_deconv_btn);
    EXPECT_NE(figure().axes()[0], before);
}

TEST_F(HeldWork, EscapeWaitsForTheWorkThenRebuilds) {
    // A rebuilt workspace may come to the address of the old one: watch the old one go.
    QPointer<PlotUI> old = &ws();
    PlotUI* during = nullptr;
    at(100, [&] { QTest::keyClick(window.get(), Qt::Key_Escape); });
    at(300, [&] {
        during = window->current_frame;
        released = true;
    });
    press(side().raman_deconv_btn);
    EXPECT_EQ(during, old.data());
    // The drawing finished on the old workspace; the rebuild follows once the UI is idle.
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 5000));
    EXPECT_TRUE(window->current_frame->_exp_file.empty());
}

TEST_F(HeldWork, EscapeThenCancel) {
    dialogs.while_open = [&](const ShownDialog& d) {
        if (d.kind == "progress") {
            QTest::keyClick(window.get(), Qt::Key_Escape);
            dialogs.cancel_now = true;
        }
    };
    QPointer<PlotUI> old = &ws();
    press(side().raman_deconv_btn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 5000));
}

// The drawing's fit and the file's reading go the same way.
TEST_F(HeldWork, CancelledFitLeavesThePreviousDrawing) {
    released = true;
    side().fit_type->setCurrentText("Lorentziano");
    generate();
    ASSERT_EQ(dialogs.count("error"), 0);
    const auto drawn = figure().axes().at(0);
    ASSERT_EQ(drawn->lines().size(), 2u);
    released = false;
    side().fit_type->setCurrentText("Gaussiano");
    dialogs.while_open = [&](const ShownDialog& d) {
        if (d.kind == "progress") {
            side().plot_button->click();  // ignored while the fit runs
            dialogs.cancel_now = true;
        }
    };
    generate();
    EXPECT_EQ(dialogs.count("progress"), 1);
    ASSERT_EQ(figure().axes().size(), 1u);
    EXPECT_EQ(figure().axes()[0], drawn);
    EXPECT_EQ(drawn->lines().size(), 2u);
    EXPECT_EQ(dialogs.count("error"), 0);
}

TEST_F(HeldWork, CancelledReadingKeepsTheLoadedFile) {
    const std::string loaded = ws()._exp_file;
    dialogs.while_open = [&](const ShownDialog& d) {
        if (d.kind == "progress") dialogs.cancel_now = true;
    };
    dialogs.file_answers.push_back(std::string(KOVRA_TEST_DATA) + "/quadrado.csv");
    press(side().load_data_btn);
    EXPECT_EQ(dialogs.count("progress"), 1);
    EXPECT_EQ(ws()._exp_file, loaded);
    EXPECT_EQ(ws().exp_engine.df->row_count(), 600u);
}

TEST(LongWorkRun, ErrorsOfTheJobReachTheCaller) {
    ScriptedDialogs dialogs;
    EXPECT_THROW(LongWork::run(dialogs, "t", "l", []() -> int { throw Error("falhou"); }), Error);
    EXPECT_EQ(LongWork::run(dialogs, "t", "l", [] { return 7; }), std::optional<int>(7));
    EXPECT_FALSE(LongWork::active());
}

}  // namespace
}  // namespace kovra::test
