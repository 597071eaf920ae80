// Writes a small DICOM series for the Python tests (load_dicom, list_series,
// the archive example), with the writers the C++ tests use:
//   write_series FOLDER COLUMNS ROWS SLICES SPACING ROW_SPACING COLUMN_SPACING
//                [--uid UID] [--name PREFIX] [--scout] [--multiframe VOLUMES]
//                [--patient NAME] [--mr] [--varied-rescale] [--move K Z]
// Slice k lies at z = 10 + k * SPACING, axial; its stored value at (x, y) is
// the signed value x + 2 y + 3 k - 50, so readers can check every pixel.
// Files are named PREFIX000.dcm, PREFIX001.dcm... (PREFIX "slice").
// --uid gives the SeriesInstanceUID; --scout adds PREFIX-scout.dcm, a coronal
// slice of the same series; --multiframe writes instead one enhanced CT
// file, PREFIX.dcm, of VOLUMES temporal positions, each a whole stack whose
// frames are stored out of stack order, volume t adding 1000 t to the values.
// --patient gives every file that patient name, an ID, a study date and
// description and one StudyInstanceUID (UID.2), as an archive's files have;
// --mr makes the multi-frame file an enhanced MR image; --varied-rescale
// gives slice k the rescale slope k + 1 and intercept k - 1024; --move puts
// slice K at z = Z instead (a stray slice, two at one position).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gdcmDataSet.h>

#include "DicomSeriesWriter.h"
#include "GdcmBuilding.h"

namespace {

namespace gt = mpr::series::testing;

struct Request {
  std::string folder;
  int nWidth = 0;
  int nHeight = 0;
  int nCount = 0;
  double dSpacing = 0.0;
  double dRowSpacing = 1.0;
  double dColumnSpacing = 1.0;
  std::string uid = "1.2.826.0.1.3680043.9.7777.1";
  std::string prefix = "slice";
  bool scout = false;
  int volumes = 0;  // a multi-frame file of this many volumes, when > 0
  std::string strPatient;
  bool bMr = false;
  bool bVariedRescale = false;
  std::vector<std::pair<int, double>> vecMoves;
};

std::string Even(std::string strText) {
  if (strText.size() % 2 != 0) strText.push_back(' ');
  return strText;
}

// The patient and study every file of an archive's series shares.
bool PutPatient(const Request& request, const std::string& strPath) {
  if (request.strPatient.empty()) return true;
  std::string strStudy = request.uid + ".2";
  if (strStudy.size() % 2 != 0) strStudy.push_back('\0');
  return PatchDicomValue(strPath, 0x0010, 0x0010, Even(request.strPatient)) &&
         PatchDicomValue(strPath, 0x0010, 0x0020, Even("ID-" + request.uid.substr(request.uid.size() - 1))) &&
         PatchDicomValue(strPath, 0x0008, 0x0020, "20240131") &&
         PatchDicomValue(strPath, 0x0008, 0x1030, Even("Test study")) &&
         PatchDicomValue(strPath, 0x0020, 0x000D, strStudy);
}

std::uint16_t StoredValue(int x, int y, int k) { return static_cast<std::uint16_t>(x + 2 * y + 3 * k - 50); }

bool WriteSingleFrames(const Request& request) {
  for (int k = 0; k < request.nCount + (request.scout ? 1 : 0); ++k) {
    const bool scout = k == request.nCount;
    tagTestSlice slice;
    slice.nWidth = request.nWidth;
    slice.nHeight = request.nHeight;
    slice.bSigned = true;
    slice.dRowSpacing = request.dRowSpacing;
    slice.dColumnSpacing = request.dColumnSpacing;
    slice.strSeriesUid = request.uid;
    slice.adPosition[2] = 10 + k * request.dSpacing;
    if (scout) {
      // Coronal, through the middle of the stack.
      const double coronal[6] = {1, 0, 0, 0, 0, -1};
      std::memcpy(slice.adOrientation, coronal, sizeof coronal);
      slice.adPosition[2] = 10 + request.nCount * request.dSpacing;
    }
    slice.nInstance = k + 1;
    for (const auto& move : request.vecMoves) {
      if (move.first == k) slice.adPosition[2] = move.second;
    }
    if (request.bVariedRescale) {
      slice.dSlope = k + 1;
      slice.dIntercept = k - 1024;
    }
    slice.vecPixels.resize(static_cast<std::size_t>(request.nWidth) *
                           static_cast<std::size_t>(request.nHeight));
    for (int y = 0; y < request.nHeight; ++y) {
      for (int x = 0; x < request.nWidth; ++x) {
        slice.vecPixels[static_cast<std::size_t>(y) * request.nWidth + x] = StoredValue(x, y, k);
      }
    }
    char szName[32];
    std::snprintf(szName, sizeof szName, scout ? "-scout.dcm" : "%03d.dcm", k);
    const std::string strPath = request.folder + "/" + request.prefix + szName;
    if (!WriteDicomSlice(strPath, slice) || !PutPatient(request, strPath)) {
      std::fprintf(stderr, "write_series: GDCM refused %s\n", strPath.c_str());
      return false;
    }
  }
  return true;
}

std::string Decimals(const std::vector<double>& values) {
  std::string strText;
  for (std::size_t i = 0; i < values.size(); ++i) {
    char szNumber[40];
    std::snprintf(szNumber, sizeof szNumber, "%.9g", values[i]);
    strText += (i > 0 ? "\\" : "") + std::string(szNumber);
  }
  return strText;
}

bool WriteMultiFrame(const Request& request) {
  const int frames = request.nCount * request.volumes;
  gdcm::DataSet ds;
  // Enhanced MR or enhanced CT Image Storage.
  gt::PutText(&ds, 0x0008, 0x0016, gdcm::VR::UI,
              request.bMr ? "1.2.840.10008.5.1.4.1.1.4.1" : "1.2.840.10008.5.1.4.1.1.2.1");
  gt::PutText(&ds, 0x0008, 0x0018, gdcm::VR::UI, request.uid + ".1");
  gt::PutText(&ds, 0x0008, 0x0060, gdcm::VR::CS, request.bMr ? "MR" : "CT");
  gt::PutText(&ds, 0x0020, 0x000D, gdcm::VR::UI, request.uid + ".2");
  gt::PutText(&ds, 0x0020, 0x000E, gdcm::VR::UI, request.uid);
  gt::PutText(&ds, 0x0028, 0x0008, gdcm::VR::IS, std::to_string(frames));
  gt::PutUnsignedShort(&ds, 0x0028, 0x0002, 1);
  gt::PutText(&ds, 0x0028, 0x0004, gdcm::VR::CS, "MONOCHROME2");
  gt::PutUnsignedShort(&ds, 0x0028, 0x0010, static_cast<std::uint16_t>(request.nHeight));
  gt::PutUnsignedShort(&ds, 0x0028, 0x0011, static_cast<std::uint16_t>(request.nWidth));
  gt::PutUnsignedShort(&ds, 0x0028, 0x0100, 16);
  gt::PutUnsignedShort(&ds, 0x0028, 0x0101, 16);
  gt::PutUnsignedShort(&ds, 0x0028, 0x0102, 15);
  gt::PutUnsignedShort(&ds, 0x0028, 0x0103, 1);

  gdcm::DataSet shared;
  gdcm::DataSet orientation;
  gt::PutText(&orientation, 0x0020, 0x0037, gdcm::VR::DS, "1\\0\\0\\0\\1\\0");
  gt::PutMacro(&shared, 0x0020, 0x9116, orientation);
  gdcm::DataSet measures;
  gt::PutText(&measures, 0x0028, 0x0030, gdcm::VR::DS,
              Decimals({request.dRowSpacing, request.dColumnSpacing}));
  gt::PutMacro(&shared, 0x0028, 0x9110, measures);
  gt::PutMacro(&ds, 0x5200, 0x9229, shared);

  // Frames stored in the order k = 1, 3, 5, ..., 0, 2, 4, ... of each stack,
  // as scanners that interleave acquisitions store them.
  std::vector<int> stackIndex;
  for (int k = 1; k < request.nCount; k += 2) stackIndex.push_back(k);
  for (int k = 0; k < request.nCount; k += 2) stackIndex.push_back(k);
  std::vector<gdcm::DataSet> items;
  std::vector<char> vecPixels;
  for (int f = 0; f < frames; ++f) {
    const int k = stackIndex[static_cast<std::size_t>(f % request.nCount)];
    const int t = f / request.nCount;
    gdcm::DataSet frame;
    gdcm::DataSet position;
    gt::PutText(&position, 0x0020, 0x0032, gdcm::VR::DS, Decimals({0.0, 0.0, 10 + k * request.dSpacing}));
    gt::PutMacro(&frame, 0x0020, 0x9113, position);
    gdcm::DataSet content;
    gt::PutText(&content, 0x0020, 0x9056, gdcm::VR::SH, "1");
    gt::PutUnsignedLong(&content, 0x0020, 0x9057, static_cast<std::uint32_t>(k + 1));
    gt::PutUnsignedLong(&content, 0x0020, 0x9128, static_cast<std::uint32_t>(t + 1));
    gt::PutMacro(&frame, 0x0020, 0x9111, content);
    items.push_back(frame);
    for (int y = 0; y < request.nHeight; ++y) {
      for (int x = 0; x < request.nWidth; ++x) {
        const auto nValue = static_cast<std::uint16_t>(StoredValue(x, y, k) + 1000 * t);
        vecPixels.push_back(static_cast<char>(nValue & 0xFF));
        vecPixels.push_back(static_cast<char>(nValue >> 8));
      }
    }
  }
  gt::PutSequence(&ds, 0x5200, 0x9230, items);
  gdcm::DataElement pixels(gdcm::Tag(0x7FE0, 0x0010));
  pixels.SetVR(gdcm::VR::OW);
  pixels.SetByteValue(vecPixels.data(), static_cast<std::uint32_t>(vecPixels.size()));
  ds.Replace(pixels);
  const std::string strPath = request.folder + "/" + request.prefix + ".dcm";
  if (!gt::WriteDataSet(ds, strPath) || !PutPatient(request, strPath)) {
    std::fprintf(stderr, "write_series: GDCM refused %s\n", strPath.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  bool usage = argc < 8;
  if (!usage) {
    request.folder = argv[1];
    request.nWidth = std::atoi(argv[2]);
    request.nHeight = std::atoi(argv[3]);
    request.nCount = std::atoi(argv[4]);
    request.dSpacing = std::strtod(argv[5], nullptr);
    request.dRowSpacing = std::strtod(argv[6], nullptr);
    request.dColumnSpacing = std::strtod(argv[7], nullptr);
  }
  for (int i = 8; i < argc && !usage; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--scout") {
      request.scout = true;
    } else if (option == "--uid" && hasValue) {
      request.uid = argv[++i];
    } else if (option == "--name" && hasValue) {
      request.prefix = argv[++i];
    } else if (option == "--patient" && hasValue) {
      request.strPatient = argv[++i];
    } else if (option == "--move" && i + 2 < argc) {
      request.vecMoves.emplace_back(std::atoi(argv[i + 1]), std::strtod(argv[i + 2], nullptr));
      i += 2;
    } else if (option == "--varied-rescale") {
      request.bVariedRescale = true;
    } else if (option == "--mr") {
      request.bMr = true;
    } else if (option == "--multiframe" && hasValue) {
      request.volumes = std::atoi(argv[++i]);
      usage = request.volumes < 1;
    } else {
      usage = true;
    }
  }
  if (usage || request.nWidth < 1 || request.nHeight < 1 || request.nCount < 1) {
    std::fprintf(stderr,
                 "usage: write_series FOLDER COLUMNS ROWS SLICES SPACING ROW_SPACING COLUMN_SPACING "
                 "[--uid UID] [--name PREFIX] [--scout] [--multiframe VOLUMES] [--patient NAME] [--mr] "
                 "[--varied-rescale]\n");
    return 2;
  }
  return (request.volumes > 0 ? WriteMultiFrame(request) : WriteSingleFrames(request)) ? 0 : 1;
}
