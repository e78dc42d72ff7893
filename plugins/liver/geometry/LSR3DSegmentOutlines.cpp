// The nine Couinaud segments of the 3D liver view: faces, contours and label rectangles.
//
// The drawing is a liver seen from the front and slightly below, cut into its segments and
// pulled apart a little, so that besides each segment's outer surface (mostly the dark faces)
// the cut planes between neighbours show as light strips. The right lobe (left in the picture:
// "5" to "8") lies left of the vena cava's channel, the caudate lobe "1", segment "4" and the
// left lateral section ("2", "3") right of it.
//
// Every face runs counter-clockwise; an edge two faces share is written once and handed to the
// second face reversed. The element counts of each run are fixed so that the runs the contours
// stroke start and end on the named points.

#include <QtGlobal>

#include "LSR3DOutlineBuilding.h"

namespace lsr::outline3d {

namespace {

using Paint = LSR3DGeometry::Paint;
using Segment = LSR3DGeometry::Segment;

P lerp(P a, P b, double t) {
  return a + (b - a) * t;
}

// A straight edge drawn as one cubic curve (its handles a third of the way along).
E straightCurve(P a, P b) {
  return curve(a, lerp(a, b, 1.0 / 3), lerp(a, b, 2.0 / 3), b);
}

E piece(const E& run, int from, int to) {
  return run.slice(from, to);
}

Segment member(const char* name, QRectF label,
               std::initializer_list<LSR3DGeometry::SegmentPath> paths) {
  return Segment{QString::fromLatin1(name), QVector<LSR3DGeometry::SegmentPath>(paths), label};
}

}  // namespace

QVector<Segment> buildSegments() {
  // ===== Segment "1", "4a", "4b": right of the vena cava ==================================

  // Segment "1": the light front face left of the line A-B-C-D, the dark side face right of it.
  const P A(465.20, 390.95), B(492.80, 335.29), C(458.41, 271.41), D(455.40, 268.98);
  const P J1(497.01, 305.27), V7(474.29, 272.41), V0(484.32, 281.51);
  const P R1(505.61, 340.00), T1(486.00, 387.00);
  const P dB(0.12, -1);
  const E eAB = E::hermite(A, P(0.55, -1), B, dB);
  const E eBC = reaching(B, dB, C, P(-1, -0.85), false, 492.94);
  const E eCD = E::hermite(C, P(-1, -0.85), D, P(-1, -0.7));
  const E eJ1R1T1 = smooth({J1, R1, T1});  // shared with the left side of "4a"
  const E eT1A = reaching(T1, P(-1, 0.3), A, P(-1, -0.25), true, 390.97);
  const E eDV7V0 = smooth({D, V7, V0});
  const E eV7V0 = piece(eDV7V0, 1, 2);  // shared with "4b"
  const E eV0J1 = line(V0, J1);         // shared with "4b"
  const E oneLeft =
      smooth({A, {444.50, 376.00}, {440.59, 330.00}, {441.20, 292.00}, {448.00, 268.95}, D});
  const E oneDark = face({eJ1R1T1, eT1A, eAB, eBC, eCD, eDV7V0, eV0J1});
  const E oneLight = face({eAB.reversed(), oneLeft, eCD.reversed(), eBC.reversed()});

  // Segment "4a": the light front face, and the dark face over its top and down its right side.
  const P M(534.60, 303.65), J2(572.17, 304.83), J3(621.60, 327.33), S4aK(596.61, 412.68);
  const P X(478.64, 418.00), W1(591.49, 425.00), J6(597.79, 435.41);
  const P SP1(609.58, 376.24), SP2(613.76, 361.12);
  const E eJ1MJ2 = smooth({J1, M, J2});  // the line where "4a" meets "4b"
  const E eJ2X = smooth({J2, {572.22, 345.00}, {558.00, 420.00}, {520.00, 438.06}, X});
  const E eXT1 = smooth({X, {471.92, 403.00}, T1});
  const E eS4aKJ6 = smooth({S4aK, W1, J6});  // shared with "2"
  const E eJ6X = smooth({J6, {540.00, 452.03}, X});
  const E eJ2J3 = curve(J2, J2 + P(16, 4), J3 - P(16, 9), J3);   // shared with "4b"
  const ThreePieces eJ3S4aK = cubicThrough(J3, SP2, SP1, S4aK);  // shared with "2"
  const E eJ3S4aKWhole = E::interpolating(J3, SP2, SP1, S4aK);
  const E fourALight =
      face({piece(eJ1MJ2, 1, 2), eJ2X, eXT1, eJ1R1T1.reversed(), piece(eJ1MJ2, 0, 1)});
  const E fourADark = face({eS4aKJ6, eJ6X, eJ2X.reversed(), eJ2J3, eJ3S4aKWhole});

  // Segment "4b": the light front face under "1" and "4a", the dark face down its right side.
  const P V9(453.30, 234.03), V17(466.26, 212.99), S4bK(535.09, 175.45), Q(561.00, 240.00);
  const P R4b(627.99, 283.00), K(627.30, 297.73), TIP(625.51, 305.60), Z(627.70, 323.89);
  const P S3a(624.01, 249.05), S3b(626.79, 264.32);
  const E eV7V9 = smooth({V7, {452.25, 252.00}, V9}, P(-1, -0.9));
  const E ePorta = smooth({V9, {462.00, 226.00}, V17});
  const E eV17S4bK = smooth({V17, {505.00, 173.14}, S4bK});
  const E eS4bKJ2 = smooth({S4bK, Q, J2});
  const E eS4bKS3a = curve(S4bK, S4bK + P(30, 8), S3a - P(20, 30), S3a);
  const E eS3aS3b = curve(S3a, S3a + P(0.3, 5), S3b - P(0.6, 5), S3b);  // shared with "3"
  const E eS3bR4bK = smooth({S3b, R4b, K});
  const E eR4bK = piece(eS3bR4bK, 1, 2);  // shared with "3"
  const E eKTipZ = smooth({K, TIP, Z});   // shared with "2"
  const E eZJ3 = smooth({Z, J3});         // shared with "2"
  const E fourBLight =
      face({counted(eV7V0.reversed(), 7), eV7V9, counted(ePorta, 8), counted(eV17S4bK, 4), eS4bKJ2,
            eJ1MJ2.reversed(), counted(eV0J1.reversed(), 2)});
  const E fourBDark =
      face({eS4bKS3a, eS3aS3b, eS3bR4bK, eKTipZ, eZJ3, eJ2J3.reversed(), eS4bKJ2.reversed()});

  // ===== Segments "2" and "3": the left lateral section ====================================

  const P P0(683.44, 332.00), TOP3(671.40, 356.76), V19(628.55, 278.17), V28(629.73, 240.25);
  const P BL3K(644.00, 239.37), H3(720.00, 373.18), E23(750.00, 370.00);
  const P ST2(751.39, 392.41), RE2(745.82, 397.00), TM2(738.00, 397.57), D5(680.00, 383.12);
  const P J5(664.79, 383.20), G2(642.27, 347.42);

  // Segment "3": the dark front face, the light face towards "4b" left of it (with an open
  // notch where the portal vein shows through) and a small light face at that notch.
  const E eSK = smooth({BL3K, P0, TOP3});  // the line between the light and the dark face
  const E eBL3KP0 = piece(eSK, 0, 1), eP0TOP3 = piece(eSK, 1, 2);
  const E eKTop3 = smooth({K, {648.00, 330.00}, TOP3});  // shared with "2"
  const E eR4bV19 = smooth({R4b, V19});
  const E eNotch3 = smooth({V19, {657.24, 269.31}, V28});
  const E eV28BL3K = smooth({V28, {626.62, 239.60}, {636.00, 239.30}, BL3K});
  const E eE23Top3 = smooth({E23, H3, TOP3});  // shared with "2"
  const E eS3Bottom = smooth({BL3K, {690.00, 244.00}, {735.00, 270.00}, {769.93, 330.00}});
  const E eS3Tip = smooth({{769.93, 330.00}, E23});
  const E threeDark =
      face({counted(eS3Bottom, 4), eS3Tip, eE23Top3, eP0TOP3.reversed(), eBL3KP0.reversed()});
  const E threeSmall = face({eS3aS3b.reversed(), smooth({S3a, {629.38, 256.00}, S3b})});
  const E threeLight =
      face({counted(eP0TOP3, 2), counted(eKTop3.reversed(), 12), counted(eR4bK.reversed(), 2),
            counted(eR4bV19, 3), counted(eNotch3, 9), counted(eV28BL3K, 6), counted(eBL3KP0, 7)});

  // Segment "2": the dark top face, the light face towards "4a" and the light face over "3".
  const E eJ5J6 = reaching(J5, P(0.08, 1), J6, P(-1, 0.6), false, 664.82);  // "2" dark/light
  const E eJ5RE2 = smooth({J5, D5, TM2, RE2});  // the lower edge of the dark top face
  const E eRE2J6 = smooth({RE2, {700.00, 440.00}, {650.00, 443.83}, J6});
  const E eZG2J5 = smooth({Z, G2, J5});
  const E eZG2 = piece(eZG2J5, 0, 1), eG2J5 = piece(eZG2J5, 1, 2);
  const E eE23ST2 = smooth({E23, {753.30, 381.00}, ST2});
  const E twoDark = face({eJ5J6.reversed(), eJ5RE2, eRE2J6});
  const E twoOverThree =
      face({smooth({ST2, RE2}), eJ5RE2.reversed(), eG2J5.reversed(), counted(eZG2.reversed(), 3),
            counted(piece(eKTipZ, 1, 2).reversed(), 3), piece(eKTipZ, 0, 1).reversed(),
            counted(eKTop3, 3), counted(eE23Top3.reversed(), 3), counted(eE23ST2, 3)});
  const E twoMedial =
      face({counted(eJ5J6, 3), eS4aKJ6.reversed(), counted(eJ3S4aK.third.reversed(), 3),
            counted(eJ3S4aK.second.reversed(), 6), counted(eJ3S4aK.first.reversed(), 3),
            eZJ3.reversed(), counted(eZG2, 3), counted(eG2J5, 3)});

  // ===== Segments "5" to "8": the right lobe ===============================================

  // Where the four cut planes of the right lobe meet.
  const P JX(139.79, 230.70), S75(139.60, 261.50), TP(133.44, 275.13), B74(119.36, 273.25);
  const P T6(117.75, 232.27), JY(283.63, 253.12), S71(156.00, 239.60);
  const P P7a(150.82, 251.67), P7b(164.51, 241.83), P7c(170.42, 242.78), P7d(150.04, 260.84);
  const P K7C(15.60, 250.24), C75(15.55, 248.50), K6C(16.60, 224.50);
  const P L7a(79.08, 232.01), L7b(91.33, 232.86), DIP(102.00, 223.23);
  const P B6(144.10, 63.01), S6(164.81, 113.56), U6(162.36, 117.83), V6(138.84, 194.38);
  const P BR5(306.38, 112.46), L5a(296.25, 119.08), L5b(292.71, 140.33);
  const P ST84(303.01, 273.25), TIP84(319.78, 282.00), JK8(261.24, 291.00);
  const P A21(262.00, 252.50), L8a(242.16, 251.37), L8b(188.59, 245.43);
  const P L83L(197.99, 246.68), L83R(227.29, 249.60), BR82(320.00, 248.83);
  const P N1(144.47, 370.08), N2(148.29, 380.92), J3w(169.74, 439.09), TL74(106.02, 432.00);
  const P JT8(339.47, 461.84);

  // The right end of the cut face of "7" towards "6": a straight edge from JX to S75 that "5"
  // and "8" border below and above Y.
  const E eC21 = straightCurve(JX, S75);
  const double tY = (242.78 - JX.y()) / (S75.y() - JX.y());
  const TwoPieces eC21Parts = split(eC21, tY);  // JX -> Y, Y -> S75
  const P Y = eC21Parts.first.end();

  // The small faces of "7" at the meeting point, between "5" below and "8" above.
  const E eL71c1 = smooth({S71, P7b});
  const E eL71c2 = curve(P7b, P7b + P(-4, 2.5), P7a + P(4, -1), P7a);
  const E eL71c3 = curve(P7a, {150.82, 247.00}, {153.00, 240.50}, S71);
  const TwoPieces eL71c3Parts = split(eL71c3, 0.4);  // P7a -> Q1, Q1 -> S71
  const P Q1 = eL71c3Parts.first.end();
  const E eL72c1 = smooth({P7b, P7c});
  const E eL72Top = curve(P7c, {170.42, 252.00}, {158.00, 260.84}, P7d);
  const TwoPieces eL72TopParts = split(eL72Top, 0.5);
  const E eL72c4 = smooth({P7d, P7a});

  // The edge between "5" and the faces above it, from Y eastwards.
  const E eYQ1 = smooth({Y, Q1});
  const E eK5a = smooth({P7c, L8b, L83L});
  const E eL83Bottom = smooth({L83L, L83R});
  const E eL83Top = smooth({L83R, {212.00, 279.61}, L83L});
  const E eK5b = smooth({L83R, L8a, A21});
  const E eA21JY = reaching(A21, P(1, 0.05), JY, P(1, -0.1), true, 253.14);

  // "8": its cut face towards "5" (under the dark face), its face towards the channel.
  const E eJYST84 = smooth({JY, ST84});
  const E eST84TIP84 = smooth({ST84, TIP84});
  const E eTIP84JK8 = smooth({TIP84, JK8});
  const E eArch = reaching(JK8, P(-1, 0.5), TP, P(-1, -0.6), true, 307.65);
  const E eS75TP = smooth({S75, TP});
  const E eL74Right = smooth({TP, {133.19, 290.00}, N1});
  const E eL74Notch = smooth({N1, {135.50, 371.50}, {130.00, 376.50}, {136.50, 380.50}, N2});
  const E eN2J3w = smooth({N2, {173.71, 412.00}, J3w});
  const E eJ3wB74 = smooth({J3w, TL74, B74});
  const E eC1 = smooth({S75, B74});
  const E eK8Right = smooth({JK8, {300.00, 370.00}, JT8});
  const E eK8Top = smooth({JT8, {250.00, 465.89}, J3w});
  const E eL82Right = smooth({{328.00, 309.45},
                              {328.71, 324.50},
                              {347.87, 389.82},
                              {352.00, 401.00},
                              {356.91, 414.02},
                              {361.52, 436.00},
                              JT8});
  const E eL5Top = smooth({{353.54, 236.15}, BR82, JY});

  // "7": its cut face towards "6" and the dark face above it.
  const E eL75Top = smooth({B74, {100.00, 274.76}, {60.00, 268.00}, K7C});
  const E eC8 = smooth({K7C, C75});
  const E eC9 = reaching(K6C, P(1, -0.35), L7a, P(1, 0.1), true, 222.24);
  const E eC10 = smooth({L7a, L7b});
  const E eC18 = reaching(L7b, P(1, 0.8), DIP, P(1, 0), true, 233.345);
  const E eC19 = smooth({DIP, T6}, P(1, 0));
  const E eK7Top = smooth({J3w, {90.00, 447.64}, {25.00, 400.00}, K7C});

  // "6": the light face towards "5" and the dark outer face.
  const E eL6a = smooth({V6, {138.28, 215.00}, JX});
  const E eL6b = smooth({JX, T6});
  const E eL6c = smooth({T6, {111.81, 150.00}, B6});
  const E eL6d = smooth({B6, {169.29, 88.00}, S6});
  const E eL6e = smooth({S6, U6});
  const E eL6f = smooth({U6, {152.00, 160.00}, V6});
  const E eK6Left = smooth({K6C, {17.50, 120.00}, {60.00, 26.33}, B6});

  // "5": the dark outer face and the light face towards the channel, with its notch.
  const E eL5Left = smooth({JY, L5b, L5a, BR5});
  const E eK5Bottom = smooth({S6, {225.00, 85.24}, BR5});
  const E eL5Right = smooth({BR5, {365.84, 180.00}, {365.05, 212.44}, {362.92, 224.75}});
  const P NB5(317.60, 169.47);

  const E fiveDark =
      face({piece(eL5Left, 1, 3).reversed(), line(L5b, L5b),
            counted(piece(eL5Left, 0, 1).reversed(), 4), eA21JY.reversed(), eK5b.reversed(),
            eL83Bottom.reversed(), eK5a.reversed(), eL72c1.reversed(), eL71c1.reversed(),
            eL71c3Parts.second.reversed(), eYQ1.reversed(), eC21Parts.first.reversed(),
            eL6a.reversed(), counted(eL6f.reversed(), 3), eL6e.reversed(), counted(eK5Bottom, 5)});
  const E fiveLight = face(
      {counted(smooth({{362.92, 224.75}, NB5}), 3), counted(smooth({NB5, {353.54, 236.15}}), 3),
       counted(piece(eL5Top, 0, 1), 2), counted(piece(eL5Top, 1, 2), 2),
       counted(piece(eL5Left, 0, 1), 2), counted(piece(eL5Left, 1, 3), 2), counted(eL5Right, 5)});

  const E sixDark = face({counted(eL6c.reversed(), 4), eC19.reversed(), eC18.reversed(),
                          counted(eC10.reversed(), 3), eC9.reversed(), counted(eK6Left, 7)});
  const E sixLight = face({eL6e, counted(eL6f, 23), counted(eL6a, 3), counted(eL6b, 2),
                           counted(eL6c, 5), counted(eL6d, 4)});

  const E sevenSmallLow = face({eL71c1, eL71c2, eL71c3});
  const E sevenSmallHigh =
      face({eL72c1, eL72TopParts.first, eL72TopParts.second, eL72c4, eL71c2.reversed()});
  const E sevenDark =
      face({counted(eL75Top.reversed(), 6), counted(eJ3wB74.reversed(), 4), counted(eK7Top, 6)});
  const E sevenTowardsEight =
      face({counted(piece(eL74Notch, 2, 4), 2), counted(eN2J3w, 3), counted(eJ3wB74, 4),
            counted(eC1.reversed(), 2), counted(eS75TP, 2), counted(eL74Right, 4),
            counted(piece(eL74Notch, 0, 2), 6)});
  const E sevenTowardsSix = face({eC1, counted(eL75Top, 6), eC8, line(C75, K6C), eC9,
                                  counted(eC10, 8), eC18, eC19, eL6b.reversed(), eC21});

  const E eightDark = face({eArch.reversed(), eK8Right, eK8Top, eN2J3w.reversed(), smooth({N2, N1}),
                            eL74Right.reversed()});
  const E eightMedial =
      face({piece(eL82Right, 3, 4), counted(piece(eL82Right, 4, 6), 4),
            counted(eK8Right.reversed(), 4), eTIP84JK8.reversed(), eST84TIP84.reversed(),
            eJYST84.reversed(), piece(eL5Top, 1, 2).reversed(),
            counted(smooth({BR82, {328.00, 309.45}}), 3), counted(piece(eL82Right, 0, 1), 3),
            counted(piece(eL82Right, 1, 2), 3), counted(piece(eL82Right, 2, 3), 5)});
  const E eightSmall = face({counted(eL83Bottom, 2), eL83Top});
  const E eightTowardsFive =
      face({eST84TIP84, eTIP84JK8, eArch, eS75TP.reversed(), eC21Parts.second.reversed(), eYQ1,
            eL71c3Parts.first.reversed(), eL72c4.reversed(), eL72Top.reversed(), piece(eK5a, 0, 1),
            counted(piece(eK5a, 1, 2), 2), counted(eL83Top.reversed(), 5),
            counted(piece(eK5b, 0, 1), 3), piece(eK5b, 1, 2), eA21JY, eJYST84});

  // ===== The nine members, by highlight index ============================================
  const auto light = [](const E& p) { return LSR3DGeometry::SegmentPath{Paint::LightFace, p}; };
  const auto dark = [](const E& p) { return LSR3DGeometry::SegmentPath{Paint::DarkFace, p}; };
  const auto contour = [](const E& p) { return LSR3DGeometry::SegmentPath{Paint::Contour, p}; };
  const double w = 38.70, wide = 77.39, h = 77.39;

  return {
      member("1", QRectF(460.86, 281.16, w, h),
             {dark(oneDark), light(oneLight), contour(oneLight), contour(oneDark)}),
      member("2", QRectF(659.26, 359.16, w, h),
             {dark(twoDark), light(twoOverThree), light(twoMedial),
              contour(stroke(twoOverThree, 12, 15)), contour(stroke(twoMedial, 15, 18)),
              contour(twoDark)}),
      member("3", QRectF(715.77, 269.49, w, h),
             {dark(threeDark), light(threeSmall), light(threeLight), contour(threeDark),
              contour(stroke(threeLight, 29, 32))}),
      member("4a", QRectF(511.84, 303.27, wide, h),
             {light(fourALight), dark(fourADark), contour(stroke(fourALight, 2, 8)),
              contour(stroke(fourADark, 10, 9))}),
      member("4b", QRectF(478.06, 190.25, wide, h),
             {light(fourBLight), dark(fourBDark), contour(strokeBackwards(fourBLight, 26, 2)),
              contour(stroke(fourBDark, 9, 9)), contour(stroke(fourBLight, 8, 2)),
              contour(strokeBackwards(fourBLight, 18, 6))}),
      member(
          "5", QRectF(212.10, 119.00, w, h),
          {dark(fiveDark), light(fiveLight), contour(stroke(fiveLight, 7, 13)), contour(fiveDark)}),
      member("6", QRectF(37.05, 69.25, w, h),
             {dark(sixDark), light(sixLight), contour(stroke(sixLight, 25, 15)), contour(sixDark)}),
      member("7", QRectF(43.81, 266.42, w, h),
             {light(sevenSmallLow), light(sevenSmallHigh), dark(sevenDark),
              light(sevenTowardsEight), light(sevenTowardsSix),
              contour(stroke(sevenTowardsSix, 2, 9)), contour(stroke(sevenTowardsSix, 19, 3)),
              contour(sevenDark), contour(stroke(sevenSmallHigh, 2, 2)),
              contour(stroke(sevenSmallLow, 2, 1)), contour(stroke(sevenTowardsEight, 3, 15))}),
      member("8", QRectF(185.08, 303.27, w, h),
             {dark(eightDark), light(eightMedial), light(eightSmall), light(eightTowardsFive),
              contour(stroke(eightMedial, 2, 15)), contour(stroke(eightMedial, 20, 3)),
              contour(stroke(eightTowardsFive, 21, 13)), contour(eightDark)}),
  };
}

}  // namespace lsr::outline3d
