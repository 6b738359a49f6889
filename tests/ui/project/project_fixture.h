/*
 * Gives each project test a main window, scripted dialogs and a temporary folder, starting in the
 * theoretical environment. A test queues a dialog answer, triggers a save or load, then checks the
 * files and the recorded dialogs. The dialogs are declared before the window, so they outlive it,
 * and their record survives when open() replaces it. ws() and side() look up the current objects
 * on each call, so references must be taken again after a rebuild.
 */
#pragma once
// A workspace in either environment with a scratch folder, and helpers to read and write files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/scripted_dialogs.h"
#include "ui/panel/sidebar_ui.h"

namespace kovra::test {

struct ProjectWorkspace : testing::Test {
    ScriptedDialogs dialogs;
    std::unique_ptr<MainMenu> window;
    QTemporaryDir dir;

    // Replaces the whole window: references into the old one end here, while the scratch folder
    // and its files stay.
    void open(const char* mode = "theoretical") {
        window = std::make_unique<MainMenu>(mode, dialogs);
        window->show();
        QApplication::processEvents();
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        open();
    }
    PlotUI& ws() { return *window->current_frame; }
    SidebarUI& side() { return *window->sidebar; }
    // Waits for a queued rebuild (back button, Escape) to finish.
    void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    static std::string read(const std::string& p) {
        QFile f(QString::fromStdString(p));
        if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
        return f.readAll().toStdString();
    }
    // Returns void because ASSERT_TRUE needs it. The file is truncated first and closed on return,
    // so a following load sees all the bytes.
    static void write(const std::string& p, const std::string& bytes) {
        QFile f(QString::fromStdString(p));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    static std::string fixture(const std::string& name) {
        return read(std::string(KOVRA_TEST_DATA) + "/project/" + name);
    }

    // Save as through the dialog, answered with `p`.
    void save_as(const std::string& p) {
        // The answer must be queued before the call, which opens the dialog itself.
        dialogs.file_answers.push_back(p);
        ws().save_project();
    }
    void load(const std::string& p) {
        dialogs.file_answers.push_back(p);
        ws().load_project();
    }
    int shown(const std::string& kind, const std::string& title) const {
        int n = 0;
        for (const auto& d : dialogs.shown) n += d.kind == kind && d.title == title;
        return n;
    }
    // The newest error as "title: text", or empty. Earlier errors stay in the record until a test
    // clears dialogs.shown.
    std::string last_error() const {
        for (auto it = dialogs.shown.rbegin(); it != dialogs.shown.rend(); ++it)
            if (it->kind == "error") return it->title + ": " + it->text;
        return {};
    }
};

}  // namespace kovra::test
