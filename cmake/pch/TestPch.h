// Precompiled for every test program (CorviaTesting.cmake): GoogleTest and the Qt Core and Gui
// types nearly all of them use. Only headers every test program can reach belong here (each
// links the foundation, so Qt Core and Qt Gui); Qt Widgets' headers depend on QT_WIDGETS_LIB,
// which only some programs define.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
