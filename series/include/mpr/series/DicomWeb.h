// A series from a DICOMweb server: its address, the search for studies and
// series (QIDO-RS) and the retrieval of one series' instances (WADO-RS), the
// HTTP part of reading through ReadSeries (mpr::series_dicomweb, through
// cpp-httplib's client). The instances are written to files for the same
// isolated, bounded decoding as a folder's.
//
// The environment gives what the command line must never hold: a bearer
// token (MPR_DICOMWEB_TOKEN), else a user and password for basic
// authentication (MPR_DICOMWEB_USER, MPR_DICOMWEB_PASSWORD); and
// MPR_DICOMWEB_TIMEOUT, the seconds a server may stay silent (30 unless set).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mpr::series {

// http://HOST:PORT/ROOT, optionally with /studies/STUDY_UID and then
// /series/SERIES_UID.
struct DicomWebAddress {
  std::string origin;       // "http://host:port"
  std::string root;         // the path before /studies, without a closing '/'
  std::string study;        // empty: the root
  std::string series;       // empty: the whole study (or the root)
  std::string Url() const;  // the address as a user writes it
};

// Whether the input is meant as a URL (it starts with http:// or https://).
bool IsDicomWebUrl(const std::string& input);

// False with a reason for a URL that is not of the shape above (a query or
// fragment, a host missing, a UID that is not digits and dots).
bool ParseDicomWebUrl(const std::string& url, DicomWebAddress* address, std::string* error);

// One series as a search finds it, with its study.
struct RemoteSeries {
  std::string studyUid;
  std::string patientName;
  std::string patientId;
  std::string studyDate;
  std::string studyDescription;
  std::string seriesUid;
  std::string modality;
  std::string seriesNumber;
  std::string description;
  long long instances = -1;  // -1: the server does not say
};

// The series under address: a root's in every study, a study's, or the one
// named. False with a reason naming the URL and the HTTP status, a time-out
// or an answer that is not the JSON searched for.
bool FindRemoteSeries(const DicomWebAddress& address, std::vector<RemoteSeries>* found, std::string* error);

// How much a retrieval may take, and how the user sets that.
struct RetrieveBound {
  double maxBytes = 0.0;  // the instances' bytes together, counted as they arrive
  std::string words;      // "--max-memory", for the message
  bool progress = false;  // one line of progress on standard error, when it is a terminal
};

// Retrieves the instances of address's series (study and series set) as
// multipart/related; type="application/dicom", each part written to the
// file nextFile() names, and lists those files in *files. False with a
// reason naming the URL and what went wrong (an HTTP status, a time-out, a
// redirect, which is never followed, an answer of another type, a
// malformed or truncated multipart body, more than bound.maxBytes); the
// files written so far are then the caller's to remove.
bool RetrieveSeries(const DicomWebAddress& address, const RetrieveBound& bound,
                    const std::function<std::string()>& nextFile, std::vector<std::string>* files,
                    std::string* error);

// "cpp-httplib 0.11.4": the HTTP client's version.
std::string DicomWebClientVersion();

}  // namespace mpr::series
