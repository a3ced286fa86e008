/*
 * Converts sRGB colours to hue, chroma and tone and back, and does contrast arithmetic on tones.
 * Forward, camOf derives hue and chroma while lstarFromArgb derives the tone. Backward,
 * solveToArgb answers greys directly, then tries findResultByJ, and turns to bisectToLimit when
 * that reports no displayable colour. Linear RGB and luminance Y run from 0 to 100 here, not 0 to
 * 1, and both directions share the constants of standardConditions. The contrast functions see
 * only tone and Y, so hue and chroma play no part in them.
 */
#include "core/theme/hct_color.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trivalo::theme {

namespace {

using Vec3 = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;

// Half-way values round up, as the reference arithmetic does (std::round would round
// -0.5 away from zero).
double roundHalfUp(double x) { return std::floor(x + 0.5); }

int clampInt(int low, int high, int value) { return value < low ? low : (value > high ? high : value); }
double clampDouble(double low, double high, double value) {
  return value < low ? low : (value > high ? high : value);
}
// Gives 0 for 0, which lets the adaptation formulas take a power of the absolute value and then
// put the sign back.
double signum(double x) { return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0); }
double lerp(double start, double stop, double amount) { return (1.0 - amount) * start + amount * stop; }
// fmod keeps the sign of its input, so a negative remainder is lifted by one turn: -30 becomes
// 330, and 750 becomes 30.
double sanitizeDegrees(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  if (degrees < 0) degrees += 360.0;
  return degrees;
}
// Each output is the dot product of the vector with one row of m, so the vector acts as a column
// despite the parameter's name.
Vec3 matrixMultiply(const Vec3& row, const double (&m)[3][3]) {
  return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
          row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
          row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

// Cube root with a straight line near black, where the root would become infinitely steep. The
// line also accepts negative input, which lstarFromY can pass when darker asks for a luminance
// below zero.
double labF(double t) {
  const double e = 216.0 / 24389.0;
  const double kappa = 24389.0 / 27.0;
  return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16) / 116;
}
// Inverse of labF. The branch is picked on the cube, so it switches at the same point as labF
// does. Tone 50 gives ft = 66/116 = 0.569 and a cube of 0.184, hence Y of about 18.4; tone 0 takes
// the line and gives exactly 0.
double labInvf(double ft) {
  const double e = 216.0 / 24389.0;
  const double kappa = 24389.0 / 27.0;
  const double ft3 = ft * ft * ft;
  return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

// Takes an 8-bit channel, 0 to 255, to linear light on the 0 to 100 scale.
double linearized(int component) {
  const double normalized = component / 255.0;
  if (normalized <= 0.040449936) return normalized / 12.92 * 100.0;
  return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}
// Inverse of linearized without rounding or clamping. bisectToLimit needs the fraction to tell
// which rounding boundaries a value lies between.
double trueDelinearized(double component) {
  const double normalized = component / 100.0;
  const double d = normalized <= 0.0031308 ? normalized * 12.92
                                           : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return d * 255.0;
}
// The clamp absorbs small overshoots, such as the 100.01 that findResultByJ tolerates.
int delinearized(double component) {
  return clampInt(0, 255, static_cast<int>(roundHalfUp(trueDelinearized(component))));
}
QRgb argbFromRgb(int r, int g, int b) { return qRgb(r, g, b); }
QRgb argbFromLinrgb(const Vec3& linrgb) {
  return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}
// Equal channels give a grey whose Y is the wanted one, since the luminance weights add up to 1.
// Tone 50 has Y 18.4 and becomes channel value 119.
QRgb argbFromLstar(double lstar) {
  const int c = delinearized(yFromLstar(lstar));
  return argbFromRgb(c, c, c);
}
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

// Standard viewing conditions: D65 white, a mid-grey background, average surround.
struct ViewingConditions {
  // The initializer in standardConditions fills these by position, so a reordered field silently
  // receives another field's value.
  double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
  Vec3 rgbD;
};

// Computed on first use and then shared. The two scaled-discount matrices below have this white,
// adaptation and fl folded in as literals, so a change to the conditions here requires new
// matrices there.
const ViewingConditions& standardConditions() {
  static const ViewingConditions vc = [] {
    const Vec3 white{95.047, 100.0, 108.883};
    const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
    const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
    const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;
    // With surround 2.0, f is 1.0 and c becomes the upper end of its range, 0.69.
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // The degree of adaptation to the white point, held within 0 to 1; here it comes to about
    // 0.845. At 1 the rgbD factors would scale the white to equal responses, at 0 they would leave
    // it alone.
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = d > 1.0 ? 1.0 : (d < 0.0 ? 0.0 : d);
    const Vec3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / white[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const Vec3 factors{std::pow((fl * rgbD[0] * rW) / 100.0, 0.42),
                       std::pow((fl * rgbD[1] * gW) / 100.0, 0.42),
                       std::pow((fl * rgbD[2] * bW) / 100.0, 0.42)};
    const Vec3 rgbA{(400.0 * factors[0]) / (factors[0] + 27.13), (400.0 * factors[1]) / (factors[1] + 27.13),
                    (400.0 * factors[2]) / (factors[2] + 27.13)};
    // The achromatic response of the white itself. camOf divides by it, which puts white at a
    // lightness of about 100.
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    return ViewingConditions{n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
  }();
  return vc;
}

struct HueChroma {
  double hue;
  double chroma;
};

// Takes the colour through linear RGB, XYZ and cone responses to the opponent axes a and b. The
// angle of (a, b) is the hue; its length, weighted by hue and lightness, leads to the chroma.
// Alpha is ignored.
HueChroma camOf(QRgb argb) {
  const ViewingConditions& vc = standardConditions();
  const double redL = linearized(qRed(argb));
  const double greenL = linearized(qGreen(argb));
  const double blueL = linearized(qBlue(argb));
  const double x = 0.41233895 * redL + 0.35762064 * greenL + 0.18051042 * blueL;
  const double y = 0.2126 * redL + 0.7152 * greenL + 0.0722 * blueL;
  const double z = 0.01932141 * redL + 0.11916382 * greenL + 0.95034478 * blueL;
  const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
  const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
  const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
  const double rD = vc.rgbD[0] * rC;
  const double gD = vc.rgbD[1] * gC;
  const double bD = vc.rgbD[2] * bC;
  // A cone response can be negative, and a fractional power of a negative number is NaN, so the
  // power works on the magnitude and signum restores the sign below.
  const double rAF = std::pow((vc.fl * std::abs(rD)) / 100.0, 0.42);
  const double gAF = std::pow((vc.fl * std::abs(gD)) / 100.0, 0.42);
  const double bAF = std::pow((vc.fl * std::abs(bD)) / 100.0, 0.42);
  const double rA = (signum(rD) * 400.0 * rAF) / (rAF + 27.13);
  const double gA = (signum(gD) * 400.0 * gAF) / (gAF + 27.13);
  const double bA = (signum(bD) * 400.0 * bAF) / (bAF + 27.13);
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
  const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360 : hue;
  const double eHue = 0.25 * (std::cos((huePrime * kPi) / 180.0 + 2.0) + 3.8);
  const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
  // The added 0.305 keeps the divisor above zero for black, where rA, gA and bA are all 0; t and
  // the chroma then come out as 0.
  const double t = (p1 * std::sqrt(a * a + b * b)) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  return {hue, alpha * std::sqrt(j / 100.0)};
}

// Solving HCT back to sRGB: first Newton steps on CAM16 lightness; when that leaves the
// gamut, bisect along the gamut's edge for the most chromatic colour of the hue and Y.
constexpr double kScaledDiscountFromLinrgb[3][3] = {
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
};
constexpr double kLinrgbFromScaledDiscount[3][3] = {
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
};
// Entry i is the linear value at which an 8-bit channel rounds from i to i + 1, that is,
// linearized taken at i + 0.5. Entry 0 is 0.5 / 255 / 12.92 * 100 = 0.01518. Between two
// neighbouring entries the rounded channel does not change, so bisectToLimit need not search any
// finer.
constexpr double kCriticalPlanes[255] = {
    0.015176349177441876, 0.045529047532325624, 0.07588174588720938, 0.10623444424209313,
    0.13658714259697685, 0.16693984095186062, 0.19729253930674434, 0.2276452376616281,
    0.2579979360165119, 0.28835063437139563, 0.3188300904430532, 0.350925934958123,
    0.3848314933096426, 0.42057480301049466, 0.458183274052838, 0.4976837250274023,
    0.5391024159806381, 0.5824650784040898, 0.6277969426914107, 0.6751227633498623,
    0.7244668422128921, 0.775853049866786, 0.829304845476233, 0.8848452951698498,
    0.942497089126609, 1.0022825574869039, 1.0642236851973577, 1.1283421258858297,
    1.1946592148522128, 1.2631959812511864, 1.3339731595349034, 1.407011200216447,
    1.4823302800086415, 1.5599503113873272, 1.6398909516233677, 1.7221716113234105,
    1.8068114625156377, 1.8938294463134073, 1.9832442801866852, 2.075074464868551,
    2.1693382909216234, 2.2660538449872063, 2.36523901573795, 2.4669114995532007,
    2.5710888059345764, 2.6777882626779785, 2.7870270208169257, 2.898822059350997,
    3.0131901897720907, 3.1301480604002863, 3.2497121605402226, 3.3718988244681087,
    3.4967242352587946, 3.624204428461639, 3.754355295633311, 3.887192587735158,
    4.022731918402185, 4.160988767090289, 4.301978482107941, 4.445716283538092,
    4.592217266055746, 4.741496401646282, 4.893568542229298, 5.048448422192488,
    5.20615066083972, 5.3666897647573375, 5.5300801301023865, 5.696336044816294,
    5.865471690767354, 6.037501145825082, 6.212438385869475, 6.390297286737924,
    6.571091626112461, 6.7548350853498045, 6.941541251256611, 7.131223617812143,
    7.323895587840543, 7.5195704746346665, 7.7182615035334345, 7.919981813454504,
    8.124744458384042, 8.332562408825165, 8.543448553206703, 8.757415699253682,
    8.974476575321063, 9.194643831691977, 9.417930041841839, 9.644347703669503,
    9.873909240696694, 10.106627003236781, 10.342513269534024, 10.58158024687427,
    10.8238400726681, 11.069304815507364, 11.317986476196008, 11.569896988756009,
    11.825048221409341, 12.083451977536606, 12.345119996613247, 12.610063955123938,
    12.878295467455942, 13.149826086772048, 13.42466730586372, 13.702830557985108,
    13.984327217668513, 14.269168601521828, 14.55736596900856, 14.848930523210871,
    15.143873411576273, 15.44220572664832, 15.743938506781891, 16.04908273684337,
    16.35764934889634, 16.66964922287304, 16.985093187232053, 17.30399201960269,
    17.62635644741625, 17.95219714852476, 18.281524751807332, 18.614349837764564,
    18.95068293910138, 19.290534541298456, 19.633915083172692, 19.98083495742689,
    20.331304511189067, 20.685334046541502, 21.042933821039977, 21.404114048223256,
    21.76888489811322, 22.137256497705877, 22.50923893145328, 22.884842241736916,
    23.264076429332462, 23.6469514538663, 24.033477234264016, 24.42366364919083,
    24.817520537484558, 25.21505769858089, 25.61628489293138, 26.021211842414342,
    26.429848230738664, 26.842203703840827, 27.258287870275353, 27.678110301598522,
    28.10168053274597, 28.529008062403893, 28.96010235337422, 29.39497283293396,
    29.83362889318845, 30.276079891419332, 30.722335150426627, 31.172403958865512,
    31.62629557157785, 32.08401920991837, 32.54558406207592, 33.010999283389665,
    33.4802739966603, 33.953417292456834, 34.430438229418264, 34.911345834551085,
    35.39614910352207, 35.88485700094671, 36.37747846067349, 36.87402238606382,
    37.37449765026789, 37.87891309649659, 38.38727753828926, 38.89959975977785,
    39.41588851594697, 39.93615253289054, 40.460400508064545, 40.98864111053629,
    41.520882981230194, 42.05713473317016, 42.597404951718396, 43.141702194811224,
    43.6900349931913, 44.24241185063697, 44.798841244188324, 45.35933162437017,
    45.92389141541209, 46.49252901546552, 47.065252796817916, 47.64207110610409,
    48.22299226451468, 48.808024568002054, 49.3971762874833, 49.9904556690408,
    50.587870934119984, 51.189430279724725, 51.79514187861014, 52.40501387947288,
    53.0190544071392, 53.637271562750364, 54.259673423945976, 54.88626804504493,
    55.517063457223934, 56.15206766869424, 56.79128866487574, 57.43473440856916,
    58.08241284012621, 58.734331877617365, 59.39049941699807, 60.05092333227251,
    60.715611475655585, 61.38457167773311, 62.057811747619894, 62.7353394731159,
    63.417162620860914, 64.10328893648692, 64.79372614476921, 65.48848194977529,
    66.18756403501224, 66.89098006357258, 67.59873767827808, 68.31084450182222,
    69.02730813691093, 69.74813616640164, 70.47333615344107, 71.20291564160104,
    71.93688215501312, 72.67524319850172, 73.41800625771542, 74.16517879925733,
    74.9167682708136, 75.67278210128072, 76.43322770089146, 77.1981124613393,
    77.96744375590167, 78.74122893956174, 79.51947534912904, 80.30219030335869,
    81.08938110306934, 81.88105503125999, 82.67721935322541, 83.4778813166706,
    84.28304815182372, 85.09272707154808, 85.90692527145302, 86.72564993000343,
    87.54890820862819, 88.3767072518277, 89.2090541872801, 90.04595612594655,
    90.88742016217518, 91.73345337380438, 92.58406282226491, 93.43925555268066,
    94.29903859396902, 95.16341895893969, 96.03240364439274, 96.9059996312159,
    97.78421388448044, 98.6670533535366, 99.55452497210776,
};
constexpr double kYFromLinrgb[3] = {0.2126, 0.7152, 0.0722};

// Adding four full turns before fmod makes the differences of hues formed here positive, so the
// result lies from 0 up to one turn.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

double chromaticAdaptation(double component) {
  const double af = std::pow(std::abs(component), 0.42);
  return signum(component) * 400.0 * af / (af + 27.13);
}

// The hue part of camOf alone, for linear RGB that need not match any 8-bit colour. The result is
// in radians from -pi to pi and is not normalized; areInCyclicOrder takes care of the wrap.
double hueOf(const Vec3& linrgb) {
  const Vec3 scaled = matrixMultiply(linrgb, kScaledDiscountFromLinrgb);
  const double rA = chromaticAdaptation(scaled[0]);
  const double gA = chromaticAdaptation(scaled[1]);
  const double bA = chromaticAdaptation(scaled[2]);
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

// True when turning upwards from a meets b before c, also across the zero point. For a = 6, b =
// 0.5 and c = 1 the distances from a are 0.78 and 1.28, so the answer is true. With a equal to c
// it is false for any b.
bool areInCyclicOrder(double a, double b, double c) {
  return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// Finds the point on the line from source to target whose given axis equals coordinate. The ends
// must differ on that axis, or the division is by zero. If both ends have the same Y, so does the
// result.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
  const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
  return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
          source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// Intersects the plane of constant Y with edge n of the RGB cube. Edges 0 to 3 run along red, 4 to
// 7 along green and 8 to 11 along blue; the other two channels are fixed at 0 or 100. For y = 50,
// edge 4 gives g = 50 / 0.7152 = 69.9, so the vertex is (0, 69.9, 0). Edge 1 would need r = 201,
// so it returns the -1 triple that marks a miss.
Vec3 nthVertex(double y, int n) {
  const double kR = kYFromLinrgb[0];
  const double kG = kYFromLinrgb[1];
  const double kB = kYFromLinrgb[2];
  const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  const double coordB = n % 2 == 0 ? 0.0 : 100.0;
  if (n < 4) {
    const double r = (y - coordA * kG - coordB * kB) / kR;
    return isBounded(r) ? Vec3{r, coordA, coordB} : Vec3{-1.0, -1.0, -1.0};
  }
  if (n < 8) {
    const double g = (y - coordB * kR - coordA * kB) / kG;
    return isBounded(g) ? Vec3{coordB, g, coordA} : Vec3{-1.0, -1.0, -1.0};
  }
  const double b = (y - coordA * kR - coordB * kG) / kB;
  return isBounded(b) ? Vec3{coordA, coordB, b} : Vec3{-1.0, -1.0, -1.0};
}

// The vertices form a polygon around the gamut's cross-section at this Y. Going through them, the
// function narrows an arc of hue to the two ends that enclose targetHue, and so finds the polygon
// side to search.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
  Vec3 left{-1.0, -1.0, -1.0};
  Vec3 right = left;
  double leftHue = 0.0;
  double rightHue = 0.0;
  bool initialized = false;
  bool uncut = true;
  for (int n = 0; n < 12; n++) {
    const Vec3 mid = nthVertex(y, n);
    if (mid[0] < 0) continue;
    const double midHue = hueOf(mid);
    if (!initialized) {
      // The first vertex serves as both ends, so the arc starts as the whole circle.
      left = mid;
      right = mid;
      leftHue = midHue;
      rightHue = midHue;
      initialized = true;
      continue;
    }
    // While both ends are the same vertex, areInCyclicOrder cannot report anything as lying
    // between them, so uncut lets the second vertex through to make the first cut. Later vertices
    // count only if they fall inside the current arc.
    if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

// Finds the edge colour with the wanted hue and Y by narrowing the segment one channel at a time.
// Each channel is bisected over the critical planes until both ends lie within neighbouring
// planes, where its 8-bit value is settled.
Vec3 bisectToLimit(double y, double targetHue) {
  const auto segment = bisectToSegment(y, targetHue);
  Vec3 left = segment[0];
  double leftHue = hueOf(left);
  Vec3 right = segment[1];
  for (int axis = 0; axis < 3; axis++) {
    // An axis on which the ends agree has nothing to narrow, and setCoordinate would divide by
    // zero on it.
    if (left[axis] == right[axis]) continue;
    int lPlane = -1;
    int rPlane = 255;
    // The lower end is rounded down and the upper end up, so the planes enclose the whole segment.
    // A channel running from 0 to 100 starts with planes -1 and 255.
    if (left[axis] < right[axis]) {
      lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
    } else {
      lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
    }
    // Eight halvings are enough for the widest span: 256 planes shrink to 1.
    for (int i = 0; i < 8; i++) {
      if (std::abs(rPlane - lPlane) <= 1) break;
      // The ends are at least two planes apart here, so the midpoint lies strictly between them
      // and stays within indexes 0 to 254, even when an end is -1 or 255.
      const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
      const Vec3 mid = setCoordinate(left, kCriticalPlanes[mPlane], right, axis);
      const double midHue = hueOf(mid);
      // The test needs only the left hue, so no hue is kept for the right end.
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  // Both ends have the requested Y, and Y is linear in the channels, so their midpoint has it as
  // well.
  return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

// Undoes chromaticAdaptation. For magnitudes above 400 the quotient turns negative and its
// fractional power would be NaN, so max holds it at 0.
double inverseChromaticAdaptation(double adapted) {
  const double adaptedAbs = std::abs(adapted);
  const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
  return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// 0 when no in-gamut answer was found.
QRgb findResultByJ(double hueRadians, double chroma, double y) {
  // A starting guess that grows with the root of Y: 110 for y = 100, about 47 for y = 18.4.
  double j = std::sqrt(y) * 11.0;
  const ViewingConditions& vc = standardConditions();
  const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int round = 0; round < 5; round++) {
    const double jNormalized = j / 100.0;
    // Avoids dividing by zero when j is 0.
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
    const double p2 = ac / vc.nbb;
    // Solves for the length of (a, b) along the fixed hue direction that gives this t together
    // with p2. The three lines for rA, gA and bA then invert the equations for a, b and p2 in
    // camOf.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                      inverseChromaticAdaptation(bA)};
    const Vec3 linrgb = matrixMultiply(scaled, kLinrgbFromScaledDiscount);
    // A negative channel means that the colour lies outside the gamut, so the caller has to give
    // up some chroma.
    if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
    const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
    if (fnj <= 0) return 0;
    // The last round accepts its result whatever error remains in Y; earlier rounds must come
    // within 0.002.
    if (round == 4 || std::abs(fnj - y) < 0.002) {
      if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
      return argbFromLinrgb(linrgb);
    }
    // Newton step that treats Y as proportional to j squared, so the slope is 2 * fnj / j. The
    // check above keeps fnj positive for this division.
    j = j - (fnj - y) * j / (2 * fnj);
  }
  return 0;
}

QRgb solveToArgb(double hueDegrees, double chroma, double lstar) {
  // Without chroma, or at either end of the tone range, hue makes no difference and the answer is
  // a grey, black or white. Leaving here also keeps the solver away from y = 0.
  if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) return argbFromLstar(lstar);
  const double hueRadians = sanitizeDegrees(hueDegrees) / 180 * kPi;
  const double y = yFromLstar(lstar);
  const QRgb exact = findResultByJ(hueRadians, chroma, y);
  if (exact != 0) return exact;
  return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

}  // namespace

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromArgb(QRgb argb) {
  const double y = 0.2126 * linearized(qRed(argb)) + 0.7152 * linearized(qGreen(argb)) +
                   0.0722 * linearized(qBlue(argb));
  return 116.0 * labF(y / 100.0) - 16.0;
}

// Hue, chroma and tone are measured from the 8-bit colour, so an object made by from reports what
// was achieved, which can differ from the request through reduced chroma and rounding.
HctColor::HctColor(QRgb argb) : _argb(argb) {
  const HueChroma cam = camOf(argb);
  _hue = cam.hue;
  _chroma = cam.chroma;
  _tone = lstarFromArgb(argb);
}

HctColor HctColor::from(double hue, double chroma, double tone) {
  return HctColor(solveToArgb(hue, chroma, tone));
}

HctColor HctColor::fromArgb(QRgb argb) { return HctColor(argb); }

QRgb TonalPalette::tone(double tone) const {
  // Tone 99 of yellows comes out greenish when solved directly; the mean of its
  // neighbours looks right.
  if (tone == 99 && _hue >= 105 && _hue < 125) {
    // The recursion ends after one level because neither 98 nor 100 is 99. Tone 100 is white, so
    // the result lies halfway between tone 98 and white.
    const QRgb a = this->tone(98);
    const QRgb b = this->tone(100);
    return qRgb(static_cast<int>(roundHalfUp((qRed(a) + qRed(b)) / 2.0)),
                static_cast<int>(roundHalfUp((qGreen(a) + qGreen(b)) / 2.0)),
                static_cast<int>(roundHalfUp((qBlue(a) + qBlue(b)) / 2.0)));
  }
  return HctColor::from(_hue, _chroma, tone).argb();
}

namespace contrast {

namespace {
// The order of the arguments does not matter. The 5.0 is WCAG's 0.05 on the 0 to 100 scale: white
// against black gives 105 / 5 = 21.
double ratioOfYs(double y1, double y2) {
  const double lighterY = y1 > y2 ? y1 : y2;
  const double darkerY = lighterY == y2 ? y1 : y2;
  return (lighterY + 5.0) / (darkerY + 5.0);
}
}  // namespace

double ratioOfTones(double toneA, double toneB) {
  return ratioOfYs(yFromLstar(clampDouble(0.0, 100.0, toneA)), yFromLstar(clampDouble(0.0, 100.0, toneB)));
}

// Solves the ratio formula for the lighter Y and converts it to a tone. Tone 0 at ratio 4.5 needs
// Y = 4.5 * 5 - 5 = 17.5, which is tone 48.9, and returns about 49.3. Tone 50 at ratio 7 would
// need Y of about 159, which is beyond white, so it returns -1.
double lighter(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double darkY = yFromLstar(tone);
  const double lightY = ratio * (darkY + 5.0) - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  // The extra 0.4 moves the tone past the exact solution so that later rounding does not drop
  // below the ratio. It also makes limit cases unreachable: tone 0 at ratio 21 solves to 100,
  // becomes 100.4 and returns -1.
  const double value = lstarFromY(lightY) + 0.4;
  return value < 0 || value > 100 ? -1 : value;
}

// Mirror of lighter. Tone 100 at ratio 4.5 needs Y = 105 / 4.5 - 5 = 18.3, which is tone 49.9, and
// returns about 49.5. A ratio that needs a negative Y ends in a negative tone and so in -1.
double darker(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double lightY = yFromLstar(tone);
  const double darkY = ((lightY + 5.0) / ratio) - 5.0;
  const double real = ratioOfYs(lightY, darkY);
  if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
  const double value = lstarFromY(darkY) - 0.4;
  return value < 0 || value > 100 ? -1 : value;
}

// A tone outside 0 to 100 also gives 100 here, since lighter answers -1 for it too.
double lighterUnsafe(double tone, double ratio) {
  const double safe = lighter(tone, ratio);
  return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio) {
  const double safe = darker(tone, ratio);
  return safe < 0.0 ? 0.0 : safe;
}

}  // namespace contrast

}  // namespace trivalo::theme
