// Writing what a run makes, all of it or nothing: the format an output name
// asks for, and the layers of any mode as PNG, DICOM or NIfTI, with the
// overview, in one batch of outputs.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/DicomWriting.h>
#include <mpr/series/Series.h>

#include "Layers.h"
#include "Options.h"
#include "ReformatOptions.h"

namespace mprtool {

// The format of output: asked when given (a known ending that says
// otherwise is refused), else its ending (.png, .dcm, .nii, .nii.gz). A name
// with no ending that is the tool's standard output, a character device or a
// FIFO (which have none) takes PNG, as does, with toFolder, a folder name
// with no ending. False with a one-line reason for any other name: the
// format is never guessed, so that "x.jpg" gets no PNG data.
bool ResolveOutputFormat(const std::string& output, OutputFormat asked, bool toFolder, OutputFormat* format,
                         std::string* error);

// What derived DICOM images take over from the series as read
// (DicomSourceOfSeries); of an input that is no DICOM series (a NIfTI
// file) a study of their own, with a warning in *warnings.
mpr::series::DicomSource DicomSourceOf(const mpr::series::Series& series, const Options& options,
                                       std::vector<std::string>* warnings);

// Writes the layers to options.output in format (a file, or a folder of
// cut0001.png... / cut0001.dcm... for layers in a folder; NIfTI holds every
// layer in one file) and the overview to options.overview, as one
// OutputBatch: every file and folder named stays as it was until all of
// them are ready, and stays so when any fails. DICOM images are numbered
// --output-series-number, else the source's SeriesNumber + 1000. A PNG holds the grey, or
// with --raw16 the stored values (signed ones shifted by 32768). False with
// a one-line reason; warnings of the writers go to *warnings.
bool WriteLayers(const Layers& layers, OutputFormat format, const Options& options,
                 const mpr::series::DicomSource& source, std::vector<std::string>* warnings,
                 std::string* error);

}  // namespace mprtool
