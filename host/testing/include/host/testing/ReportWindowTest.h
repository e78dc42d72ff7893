#pragma once
// The fixture of a report window test: before each test a new active database, a study written
// and imported into it (the plug-in's study defaults and a performing physician) and a viewer on
// it; after it the window closed (when open), the viewer deleted and no active database.
//
// Base: the plug-in's per-test fixture (settings, bundle, log lines); Controller: its window
// controller (setViewerController, showWindow, window, close); Spec: its hosttesting::StudySpec.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <memory>

#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/ViewerController.h"
#include "host/testing/TestProcess.h"

namespace hosttesting {

template <class Base, class Controller, class Spec>
class ReportWindowTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    db.reset(hosttesting::newDatabase());
    Spec spec;
    spec.performingPhysician = QStringLiteral("Curie^Marie");
    study = hosttesting::addStudy(db.get(), spec);
    ASSERT_NE(study, nullptr);
    viewer = hosttesting::openViewer(study);
    ASSERT_NE(viewer, nullptr);
  }
  void TearDown() override {
    if (controller) closeWindow();
    delete viewer.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DicomDatabase::setActiveLocalDatabase(nullptr);
    Base::TearDown();
  }

  // A new window on the viewer, shown and exposed.
  Controller* open() {
    controller = new Controller();
    controller->setViewerController(viewer);
    controller->showWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    return controller;
  }
  // Closes the window and lets it be deleted.
  void closeWindow() {
    controller->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    controller.clear();
  }

  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QPointer<ViewerController> viewer;
  QPointer<Controller> controller;
};

}  // namespace hosttesting
