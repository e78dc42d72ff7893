// How the coronary outlines, the decoration, the limit strokes and the texts stand to each
// other: which shapes share a border, which never touch, the few overlaps the drawing has,
// where the limit strokes lie, and which segment every label stands beside.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "CASRDiagramGeometry.h"
#include "CASRFonts.h"
#include "kit/testing/OutlineChecks.h"

using namespace casr;

namespace {

const CASRDiagramGeometry& geometry() {
  return CASRDiagramGeometry::shared();
}

// Shapes by a short key: "1".."16" for segments, "d1".."d6" for decoration.
kit::Path shape(const std::string& key) {
  if (key[0] == 'd') return geometry().decoration(std::stoi(key.substr(1)));
  return geometry().segment(std::stoi(key));
}

int groupOf(int segment) {
  if (segment <= 4) return 0;                   // RCA
  if (segment == 5 || segment == 16) return 1;  // LM
  if (segment <= 10) return 2;                  // LAD
  return 3;                                     // LCX
}

// Filled area of a path (winding rule), flattened at a hundredth of a unit: the outline is
// scaled up 100 times, so that QPainterPath's flattening tolerance becomes that small.
// (Open sub-paths count as closed, as in any fill.)
double area(const QPainterPath& path) {
  const QTransform up = QTransform::fromScale(100, 100);
  double total = 0;
  for (const QPolygonF& polygon : up.map(path).toFillPolygons()) {
    double a = 0;
    for (int i = 0; i < polygon.size(); ++i) {
      const QPointF& p = polygon[i];
      const QPointF& q = polygon[(i + 1) % polygon.size()];
      a += p.x() * q.y() - q.x() * p.y();
    }
    total += std::abs(a) / 2;
  }
  return total / 10000;
}

// The area two outlines both cover.
double overlap(const kit::Path& a, const kit::Path& b) {
  const QTransform up = QTransform::fromScale(100, 100);
  const QPainterPath both = up.map(a.toPainterPath()).intersected(up.map(b.toPainterPath()));
  return area(QTransform::fromScale(0.01, 0.01).map(both));
}

// The drawn outline as fine polylines (64 points a curve), one per sub-path.
QVector<QPolygonF> outlinePolylines(const kit::Path& path) {
  QVector<QPolygonF> out;
  QPointF from;
  for (const kit::Path::Element& e : path.elements()) {
    switch (e.kind) {
      case kit::Path::Move:
        out.append(QPolygonF{e.p});
        from = e.p;
        break;
      case kit::Path::Line:
        out.last().append(e.p);
        from = e.p;
        break;
      case kit::Path::Curve:
        for (int i = 1; i <= 64; ++i) {
          const double t = i / 64.0, s = 1 - t;
          out.last().append(from * (s * s * s) + e.c1 * (3 * s * s * t) + e.c2 * (3 * s * t * t) +
                            e.p * (t * t * t));
        }
        from = e.p;
        break;
      case kit::Path::Close:
        out.last().append(out.last().first());
        break;
    }
  }
  return out;
}

double distanceToOutline(const QPointF& p, const QVector<QPolygonF>& outline) {
  double best = std::numeric_limits<double>::max();
  for (const QPolygonF& poly : outline)
    best = std::min(best, kit::testing::distanceToPolyline(p, poly));
  return best;
}

struct Contact {
  double distance;      // closest approach of the two outlines
  double sharedLength;  // length of a's outline that lies on b's
};

Contact contact(const kit::Path& a, const kit::Path& b) {
  const QVector<QPolygonF> pa = outlinePolylines(a), pb = outlinePolylines(b);
  Contact c{std::numeric_limits<double>::max(), 0};
  for (const QPolygonF& poly : pa) {
    for (int i = 0; i + 1 < poly.size(); ++i) {
      const double d0 = distanceToOutline(poly[i], pb);
      c.distance = std::min(c.distance, d0);
      if (d0 < 0.01 && distanceToOutline(poly[i + 1], pb) < 0.01) {
        const QPointF step = poly[i + 1] - poly[i];
        c.sharedLength += std::hypot(step.x(), step.y());
      }
    }
  }
  return c;
}

class CASRDiagramRelations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "coronary_relations_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  }

  // The glyphs of a text row as drawn: laid out from the top of its rectangle, in design
  // coordinates.
  static QPainterPath glyphs(const CASRDiagramGeometry::TextRow& row, const QString& text) {
    const QFont font = CASRFont(QStringLiteral("HelveticaNeue-Bold"), row.fontSize);
    const QRectF r = CASRDiagramGeometry::drawnRect(row);
    QPainterPath path;
    path.addText(QPointF(0, QFontMetricsF(font).ascent()), font, text);
    // Laid out y-down from the top-left corner; the design space is y-up.
    return QTransform(1, 0, 0, -1, r.left(), r.bottom()).map(path);
  }
};

}  // namespace

TEST_F(CASRDiagramRelations, SharedBordersTouchingAndOverlaps) {
  // The borders the tables name: a stretch of one outline lies on the other.
  const std::set<std::pair<std::string, std::string>> touching = {
      {"1", "2"},   {"2", "3"},   {"3", "4"},   {"6", "7"},  {"7", "8"},
      {"11", "12"}, {"11", "13"}, {"5", "d1"},  {"5", "d2"}, {"6", "d4"},
      {"6", "d5"},  {"7", "d5"},  {"11", "d6"}, {"1", "d3"}, {"16", "d2"},
  };
  // Overlapping areas: segments 3 and 4 in a sliver at their junction, and the two segments
  // that cover part of the decoration they arise from.
  const std::map<std::pair<std::string, std::string>, std::pair<double, double>> overlaps = {
      {{"3", "4"}, {0.4, 0.6}},
      {{"1", "d3"}, {390, 480}},
      {{"16", "d2"}, {20, 30}},
  };
  std::vector<std::string> keys;
  for (int n = 1; n <= 16; ++n) keys.push_back(std::to_string(n));
  for (int n = 1; n <= 6; ++n) keys.push_back("d" + std::to_string(n));

  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i][0] == 'd' && keys[j][0] == 'd') continue;
      const std::pair<std::string, std::string> pair{keys[i], keys[j]};
      SCOPED_TRACE(pair.first + " / " + pair.second);
      const kit::Path a = shape(pair.first), b = shape(pair.second);
      const double shared = overlap(a, b);
      const auto expected = overlaps.find(pair);
      if (expected != overlaps.end()) {
        EXPECT_GE(shared, expected->second.first);
        EXPECT_LE(shared, expected->second.second);
      } else {
        EXPECT_LT(shared, 0.02);
      }
      const Contact c = contact(a, b);
      if (touching.count(pair)) {
        // Overlapping shapes cross; the others share a stretch of border.
        if (expected == overlaps.end() || pair.first == "3") {
          EXPECT_LT(c.distance, 0.01);
          EXPECT_GT(c.sharedLength, 5);
        }
      } else if (pair.second[0] != 'd' &&
                 groupOf(std::stoi(pair.first)) != groupOf(std::stoi(pair.second))) {
        EXPECT_GT(c.distance, 10) << "groups stay apart";
      } else {
        EXPECT_GT(c.distance, 2);
      }
    }
  }
}

TEST_F(CASRDiagramRelations, NoSegmentsAtDecorationOnlyPoints) {
  QList<QPainterPath> segments;
  for (int n = 1; n <= 16; ++n) segments.append(geometry().segment(n).toPainterPath());
  for (const QPointF& p : {QPointF(320, 480), QPointF(460, 400), QPointF(560, 340),
                           QPointF(670, 420), QPointF(710, 280), QPointF(175, 380)}) {
    for (int n = 1; n <= 16; ++n) EXPECT_FALSE(segments[n - 1].contains(p)) << n;
  }
}

TEST_F(CASRDiagramRelations, LimitStrokesLieAcrossTheJunctionsTheyMark) {
  // The shapes each stroke marks come under it (within its half width of 1.5); no other
  // segment does.
  const std::vector<std::vector<std::string>> marks = {
      {"1", "2"},
      {"2", "3"},
      {"3", "4"},
      {"13"},
      {"15"},
      {"14"},
      {"9"},
      {"7", "8"},
      {"10"},
      {"5", "d2"},
      {"11", "12", "13"},
      {"d4", "6"},
      {"6", "7", "d5"},
      {"d6", "11"},
  };
  for (int n = 1; n <= CASRDiagramGeometry::kLimitCount; ++n) {
    SCOPED_TRACE("limit stroke " + std::to_string(n));
    QPainterPathStroker stroker;
    stroker.setWidth(3);
    stroker.setCapStyle(Qt::FlatCap);
    const QPainterPath band = stroker.createStroke(geometry().limit(n).toPainterPath());
    const std::vector<std::string>& marked = marks[n - 1];
    for (int s = 1; s <= 16; ++s) {
      const std::string key = std::to_string(s);
      const bool expected = std::find(marked.begin(), marked.end(), key) != marked.end();
      EXPECT_EQ(band.intersects(shape(key).toPainterPath()), expected) << "segment " << key;
    }
    for (const std::string& key : marked) {
      if (key[0] == 'd') {
        EXPECT_TRUE(band.intersects(shape(key).toPainterPath())) << key;
      }
    }
  }
}

TEST_F(CASRDiagramRelations, EveryLabelStandsBesideItsSegmentAndOnNone) {
  // The segment nearest to each label's glyphs: its own number, and for the vessel and branch
  // names a segment of the part of the tree they name.
  const std::map<QString, std::set<int>> beside = {
      {"LM", {5}},
      {"LAD", {6, 7, 8, 9, 10}},
      {"LCX", {11, 12, 13, 14, 15}},
      {"RCA", {1, 2, 3, 4}},
      {"SN", {1}},
      {"AV", {4}},
      {"V", {2}},
      {"OM", {12}},
      {"D1", {9}},
      {"D2", {10}},
      {"PL", {14}},
      {"PD", {15}},
      {"AM", {3}},
      {"RPD", {4}},
      {"CB", {1}},
      {"RI", {16}},
  };
  QVector<QVector<QPolygonF>> outlines;
  QList<QPainterPath> fills;
  for (int n = 1; n <= 16; ++n) {
    outlines.append(outlinePolylines(geometry().segment(n)));
    fills.append(geometry().segment(n).toPainterPath());
  }
  const auto& rows = CASRDiagramGeometry::textRows();
  for (int i = 0; i < rows.size(); ++i) {
    const CASRDiagramGeometry::TextRow& row = rows[i];
    const QString text =
        i + 1 == CASRDiagramGeometry::kTitleRow ? QStringLiteral("CAD-RADS 4A/S") : row.text;
    SCOPED_TRACE(text.toStdString());
    const QPainterPath g = glyphs(row, text);
    for (int n = 1; n <= 16; ++n) EXPECT_FALSE(g.intersects(fills[n - 1])) << "on segment " << n;
    // The text stays inside its rectangle and inside the design space's width.
    const QRectF box = g.boundingRect();
    EXPECT_TRUE(CASRDiagramGeometry::drawnRect(row).contains(box));
    EXPECT_LT(box.right(), CASRDiagramGeometry::kDesignWidth);

    std::set<int> expected;
    if (row.segmentNumber)
      expected = {row.text.toInt()};
    else if (beside.count(text))
      expected = beside.at(text);
    else
      continue;  // "Aorta" and the title
    int nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (int n = 1; n <= 16; ++n) {
      for (const QPolygonF& poly : g.toSubpathPolygons()) {
        for (const QPointF& p : poly) {
          const double d = distanceToOutline(p, outlines[n - 1]);
          if (d < best) best = d, nearest = n;
        }
      }
    }
    EXPECT_TRUE(expected.count(nearest)) << "nearest segment " << nearest;
  }
}

TEST_F(CASRDiagramRelations, SegmentSixteenIsSegmentTenMapped) {
  const kit::Path& ten = geometry().segment(10);
  const kit::Path& sixteen = geometry().segment(16);
  ASSERT_EQ(ten.elements().size(), sixteen.elements().size());
  const auto m = &CASRDiagramGeometry::segmentTenToSixteen;
  // The net map written out.
  auto net = [](QPointF p) {
    return QPointF(1.409539 * p.x() + 0.513030 * p.y() - 907.831192,
                   -0.239414 * p.x() + 0.657785 * p.y() + 383.779511);
  };
  for (int i = 0; i < ten.elements().size(); ++i) {
    const kit::Path::Element& a = ten.elements()[i];
    const kit::Path::Element& b = sixteen.elements()[i];
    ASSERT_EQ(a.kind, b.kind);
    if (a.kind == kit::Path::Close) continue;
    EXPECT_EQ(m(a.p), b.p);
    EXPECT_NEAR(net(a.p).x(), b.p.x(), 1e-3);
    EXPECT_NEAR(net(a.p).y(), b.p.y(), 1e-3);
    if (a.kind == kit::Path::Curve) {
      EXPECT_EQ(m(a.c1), b.c1);
      EXPECT_EQ(m(a.c2), b.c2);
    }
  }
  EXPECT_NEAR(sixteen.elements().first().p.x(), 447.79, 0.005);
  EXPECT_NEAR(sixteen.elements().first().p.y(), 344.72, 0.005);
}
