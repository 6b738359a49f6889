/*
 * Sets up a drawn 1000 by 700 canvas and turns data points into mouse events on it. A test picks a
 * pixel with at(), and send() builds an event there and dispatches it through the canvas, so the
 * listeners get it by the same route as one another. The text, arrow and curve listeners share
 * that canvas, and the first two also share the figure and the scripted dialogs. Nothing is drawn
 * unless render() is called, which lets a test check for a pending draw.
 */
#pragma once
// A canvas with one plain axes (0..10 on both sides) and the three annotation listeners on it,
// driven by synthetic canvas events.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "canvas/figure_canvas.h"
#include "figure/figure.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/annotations/curve_drag.h"
#include "ui/annotations/text_manager.h"
#include "ui/scripted_dialogs.h"

namespace kovra::test {

struct AnnotationCanvas : testing::Test {
    ScriptedDialogs dialogs;
    std::shared_ptr<fig::Figure> figure = std::make_shared<fig::Figure>();
    std::unique_ptr<fig::FigureCanvas> canvas;
    std::shared_ptr<fig::Axes> ax;
    std::unique_ptr<TextBoxManager> boxes;
    std::unique_ptr<ArrowManager> arrows;
    std::unique_ptr<CurveDragManager> drag;

    void SetUp() override {
        canvas = std::make_unique<fig::FigureCanvas>(figure);
        canvas->resize(1000, 700);
        ax = figure->add_subplot();
        ax->set_xlim(0, 10);
        ax->set_ylim(0, 10);
        boxes = std::make_unique<TextBoxManager>(canvas.get(), figure, &dialogs);
        arrows = std::make_unique<ArrowManager>(canvas.get(), figure, &dialogs);
        drag = std::make_unique<CurveDragManager>(canvas.get());
        render();
    }
    // The listeners were given the canvas as a raw pointer, so they are destroyed before it, in
    // reverse order of creation.
    void TearDown() override {
        drag.reset();
        arrows.reset();
        boxes.reset();
        canvas.reset();
    }

    void render() { canvas->draw(); }
    // Uses the limits of the fixture's first axes at the time of the call; a pixel kept from
    // before a change of limits stands for another data point afterwards.
    QPointF at(double x, double y) const { return ax->data_to_pixel(x, y); }
    void send(fig::EventType type, QPointF pixel, int button = 0, bool dbl = false) {
        canvas->dispatch(canvas->make_mouse_event(type, pixel, button, dbl));
    }
    void press(QPointF p, int button = 1, bool dbl = false) { send(fig::EventType::ButtonPress, p, button, dbl); }
    void release(QPointF p, int button = 1) { send(fig::EventType::ButtonRelease, p, button); }
    void move(QPointF p, int button = 0) { send(fig::EventType::MotionNotify, p, button); }
    // No motion is sent between press and release, so a click alone moves nothing.
    void click(QPointF p, int button = 1) {
        press(p, button);
        release(p, button);
    }
    // A double click as the canvas sees it: press, release, second press with the flag, release.
    void double_click(QPointF p, int button = 1) {
        click(p, button);
        press(p, button, true);
        release(p, button);
    }
};

}  // namespace kovra::test
