// Writing what a run makes, all of it or nothing: the format an output
// name asks for, PNG files beside one another, PNG folders, and a main
// output written together with its overview.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PngWriting.h"
#include "ReformatOptions.h"

namespace mprtool {

// The format of strOutput: nAsked when given (a known ending that says
// otherwise is refused), else its ending (.png, .dcm, .nii, .nii.gz). A name
// with no ending that is the tool's standard output, a character device or a
// FIFO (which have none) takes PNG, as does, with bFolder, a folder name
// with no ending. False with a one-line reason for any other name: the
// format is never guessed, so that "x.jpg" gets no PNG data.
bool ResolveOutputFormat(const std::string& strOutput, EOutputFormat nAsked, bool bFolder,
                         EOutputFormat* pFormat, std::string* pError);

// Writes each picture to its name (CPendingFile): every one in full before
// any takes its name, so that a failure leaves none behind: first the files
// that are replaced, then those written in place (devices, FIFOs, standard
// output), which cannot be taken back, then the renames.
bool WritePngOutputs(const std::vector<std::string>& vecNames, const std::vector<tagPngPicture>& vecPictures,
                     std::string* pError);

// The PNG file of a picture as bytes; false with the reason.
bool EncodePng(const tagPngPicture& picture, std::string* pBytes, std::string* pError);

// Runs fnWrite, which writes the main output all or nothing, with the
// overview picture (when strOverview is not empty) prepared before it and
// given its name only after it, so that both or neither are left; fnUndo
// takes the main output back when the overview cannot be committed.
bool WriteWithOverview(const std::function<bool(std::string*)>& fnWrite, const std::function<void()>& fnUndo,
                       const std::string& strOverview, const tagPngPicture& overview, std::string* pError);

// Runs fnWrite, which writes a file to the path it is given, for standard
// output (which the library's writers cannot name): into a temporary folder
// first, then copied out whole. Other outputs are written directly.
bool WriteToOutput(const std::string& strOutput,
                   const std::function<bool(const std::string&, std::string*)>& fnWrite, std::string* pError);

}  // namespace mprtool
