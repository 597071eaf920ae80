/*
 * Finds and downloads DICOM series from a DICOMweb server over HTTP. ParseDicomWebUrl splits a URL
 * into the server's origin, a root path and an optional study and series, and the other calls
 * build their requests from that address. FindRemoteSeries searches for studies and then, study by
 * study, for their series, taking the JSON answers apart with Value. RetrieveSeries streams one
 * series through a MultipartReader into a FileSink, which writes each instance to its own file
 * while the answer is still arriving. Both make their client in MakeClient, so the credentials and
 * timeouts from the environment apply to searches and downloads alike.
 */
#include <mpr/series/DicomWeb.h>

#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include <mpr/series/Text.h>

#include "MultipartReader.h"

namespace mpr::series {
namespace {

using Json = nlohmann::json;

// A search answer is a list of a few attributes per study or series: a
// megabyte holds thousands, 64 MiB is a server that is not answering a search.
constexpr std::size_t kMaxSearchBytes = 64u << 20;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// These characters need no escaping in a URL, so text that passes can be joined into a path or a
// query as it is. 64 characters is the longest UID DICOM allows.
bool IsUid(const std::string& text) {
  return !text.empty() && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// An unset variable and an empty one look the same to the callers.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The seconds a server may stay silent before the reading gives up.
time_t SilenceSeconds() {
  // The whole text has to be a number from 1 to 3600, else 30 s apply: "45" gives 45, while "45s",
  // "0" and "4000" give 30. With no text, strtol is not called and end stays null, which the last
  // line tests before reading through it.
  const std::string text = Environment("MPR_DICOMWEB_TIMEOUT");
  char* end = nullptr;
  const long seconds = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  return seconds > 0 && seconds <= 3600 && end != nullptr && *end == '\0' ? static_cast<time_t>(seconds) : 30;
}

// Makes a client for the address's origin alone; the root and the rest of the path go into each
// request. The credentials are read from the environment anew each time.
std::unique_ptr<httplib::Client> MakeClient(const DicomWebAddress& address) {
  auto client = std::make_unique<httplib::Client>(address.origin);
  const time_t seconds = SilenceSeconds();
  client->set_connection_timeout(seconds);
  client->set_read_timeout(seconds);
  client->set_write_timeout(seconds);
  // A redirect could send the credentials, or the patient's images, to
  // another host: none is followed; its status is the answer.
  client->set_follow_location(false);
  client->set_keep_alive(false);
  const std::string token = Environment("MPR_DICOMWEB_TOKEN");
  const std::string user = Environment("MPR_DICOMWEB_USER");
  // A token wins over a user name when both are set; with neither, requests carry no credentials.
  if (!token.empty()) {
    client->set_bearer_token_auth(token);
  } else if (!user.empty()) {
    client->set_basic_auth(user, Environment("MPR_DICOMWEB_PASSWORD"));
  }
  return client;
}

// Why a request got no answer, or an answer other than 200.
std::string StatusReason(const std::string& url, const httplib::Response& response) {
  std::string text = FormatText("%s: HTTP %d", url.c_str(), response.status);
  if (!response.reason.empty()) {
    text += " " + OneLine(response.reason);
  }
  // Redirects reach this point because the client does not follow them. The target is named so
  // that the user can decide whether to give that address instead.
  if (response.status >= 300 && response.status < 400) {
    const std::string location = response.get_header_value("Location");
    text += location.empty() ? ", a redirect, which is not followed"
                             : ", a redirect to " + OneLine(location) + ", which is not followed";
  }
  return text;
}

// Words for a request that failed without a usable HTTP answer. httplib reports a read timeout and
// a dropped connection both as Error::Read, so that message has to name the two.
std::string TransportReason(const std::string& url, httplib::Error error) {
  switch (error) {
    case httplib::Error::Read:
      return FormatText("%s: the server stopped answering (no data for %lld s, or the connection dropped)",
                        url.c_str(), static_cast<long long>(SilenceSeconds()));
    case httplib::Error::Connection:
      return FormatText("%s: cannot connect to the server", url.c_str());
    case httplib::Error::ConnectionTimeout:
      return FormatText("%s: the server did not accept the connection within %lld s", url.c_str(),
                        static_cast<long long>(SilenceSeconds()));
    default:
      return url + ": " + httplib::to_string(error);
  }
}

std::string PathOf(const DicomWebAddress& address, const std::string& rest) { return address.root + rest; }

// GET of a search, its JSON answer in *answer. 204 No Content is an empty list.
bool Search(httplib::Client& client, const DicomWebAddress& address, const std::string& path, Json* answer,
            std::string* error) {
  // Named as the user gave it: the search's own query is no help to them.
  const std::string url = address.Url();
  // The two handlers below run inside Get and can only stop it by returning false; they leave
  // their reason in refusal for the code after it.
  std::string body;
  std::string refusal;
  const httplib::Headers headers = {{"Accept", "application/dicom+json"}};
  const httplib::Result result = client.Get(
      path, headers,
      [&](const httplib::Response& response) {
        if (response.status != 200 && response.status != 204) {
          refusal = StatusReason(url, response);
          return false;
        }
        return true;
      },
      [&](const char* data, std::size_t size) {
        // Tested before appending, so the body never takes more than kMaxSearchBytes, whatever
        // length the server states.
        if (body.size() + size > kMaxSearchBytes) {
          refusal = FormatText("%s: the search answer runs over %s", url.c_str(),
                               FormatBytes(static_cast<double>(kMaxSearchBytes)).c_str());
          return false;
        }
        body.append(data, size);
        return true;
      });
  // Looked at before result: a handler that returned false also makes result an error, whose
  // general text would hide the real reason.
  if (!refusal.empty()) {
    *error = refusal;
    return false;
  }
  if (!result) {
    *error = TransportReason(url, result.error());
    return false;
  }
  // An empty array lets the callers loop over no items instead of treating "nothing found" as a
  // failure.
  if (result->status == 204 || body.empty()) {
    *answer = Json::array();
    return true;
  }
  *answer = Json::parse(body, nullptr, false);
  // Parsing runs with exceptions off, so malformed JSON arrives here as a discarded value rather
  // than as a throw.
  if (answer->is_discarded() || !answer->is_array()) {
    *error = FormatText("%s: the search answer is not a DICOM JSON list", url.c_str());
    return false;
  }
  return true;
}

// The first value of a DICOM JSON attribute as text ("" when absent): a
// string, a number, or a person name's alphabetic form.
std::string Value(const Json& item, const char* tag) {
  // Every level is checked for its type before it is used, as the answer may hold anything: a
  // wrong shape counts as an absent attribute.
  if (!item.is_object()) {
    return std::string();
  }
  const auto attribute = item.find(tag);
  if (attribute == item.end() || !attribute->is_object()) {
    return std::string();
  }
  const auto values = attribute->find("Value");
  if (values == attribute->end() || !values->is_array() || values->empty()) {
    return std::string();
  }
  const Json& first = values->front();
  // OneLine is applied because the text is the server's and ends up in listings and messages.
  if (first.is_string()) {
    return OneLine(first.get<std::string>());
  }
  // Integers come before the general number test, which is true for them too; this way a count of
  // 120 stays plain digits that strtoll can read back.
  if (first.is_number_integer()) {
    return std::to_string(first.get<long long>());
  }
  if (first.is_number()) {
    return FormatNumber(first.get<double>());
  }
  // DICOM JSON writes a person name as an object with one member per way of writing it, not as a
  // string.
  if (first.is_object()) {
    const auto alphabetic = first.find("Alphabetic");
    if (alphabetic != first.end() && alphabetic->is_string()) {
      return OneLine(alphabetic->get<std::string>());
    }
  }
  return std::string();
}

// The attributes asked for beyond those a server returns by itself. FindRemoteSeries reads these
// same tags with Value, so a field added there has to be added here too.
const char kStudyFields[] =
    "includefield=00100010&includefield=00100020&includefield=00080020&includefield=00081030";
// The series level's counterpart, read by StudySeries.
const char kSeriesFields[] =
    "includefield=00080060&includefield=0008103E&includefield=00200011&includefield=00201209";

// The series of one study, which *study already describes.
bool StudySeries(httplib::Client& client, const DicomWebAddress& address, const RemoteSeries& study,
                 std::vector<RemoteSeries>* found, std::string* error) {
  // study.studyUid goes into the path unescaped; FindRemoteSeries has passed it through IsUid
  // first. New series are gathered apart and appended to *found at the end, so a failed search
  // adds none.
  Json answer;
  std::string path = PathOf(address, "/studies/" + study.studyUid + "/series?") + kSeriesFields;
  if (!address.series.empty()) {
    path += "&SeriesInstanceUID=" + address.series;
  }
  if (!Search(client, address, path, &answer, error)) {
    return false;
  }
  std::vector<RemoteSeries> series;
  for (const Json& item : answer) {
    // Each series starts as a copy of its study, so the patient and study fields are repeated in
    // every entry.
    RemoteSeries one = study;
    one.seriesUid = Value(item, "0020000E");
    one.modality = Value(item, "00080060");
    one.seriesNumber = Value(item, "00200011");
    one.description = Value(item, "0008103E");
    const std::string count = Value(item, "00201209");
    char* end = nullptr;
    // "120" gives 120. A missing count leaves end null, and "12a" leaves it at the 'a'; both give
    // -1, for unknown.
    const long long instances = count.empty() ? -1 : std::strtoll(count.c_str(), &end, 10);
    one.instances = end != nullptr && *end == '\0' ? instances : -1;
    // A series without a proper UID could not be asked for later, so it is not listed.
    if (IsUid(one.seriesUid)) {
      series.push_back(std::move(one));
    }
  }
  // Series in the order of their numbers, as a viewer shows them.
  std::stable_sort(series.begin(), series.end(), [](const RemoteSeries& a, const RemoteSeries& b) {
    // Compared as numbers, so 9 comes before 10. Text that is no number counts as 0, and the
    // stable sort keeps equal numbers in the server's order.
    const long long left = std::atoll(a.seriesNumber.c_str());
    const long long right = std::atoll(b.seriesNumber.c_str());
    return left < right;
  });
  found->insert(found->end(), series.begin(), series.end());
  return true;
}

// Writes each part of a WADO-RS answer to a file of its own.
class FileSink : public MultipartSink {
 public:
  // bound and nextFile are kept as references and files as a pointer, so all three have to outlive
  // the sink.
  FileSink(std::string url, const RetrieveBound& bound, const std::function<std::string()>& nextFile,
           std::vector<std::string>* files)
      : url_(std::move(url)), bound_(bound), nextFile_(nextFile), files_(files) {}
  ~FileSink() override { Close(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Only the media type counts, without case or parameters: "Application/DICOM; x=1" is cut at the
  // semicolon to "application/dicom". The check comes before nextFile_, so a refused part uses up
  // no file name.
  bool BeginPart(const std::string& contentType, std::string* error) override {
    const std::string media = Lower(contentType.substr(0, contentType.find(';')));
    const std::size_t last = media.find_last_not_of(" \t");
    if (media.substr(0, last == std::string::npos ? 0 : last + 1) != "application/dicom") {
      *error = FormatText("%s: part %zu of the answer is \"%s\", not application/dicom", url_.c_str(),
                          files_->size() + 1, OneLine(contentType).c_str());
      return false;
    }
    // The caller chooses the path; an existing file there is overwritten.
    const std::string path = nextFile_();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      *error = FormatText("cannot write %s: %s", path.c_str(), ErrorText(errno).c_str());
      return false;
    }
    path_ = path;
    return true;
  }

  // Needs the file that BeginPart opened. received_ runs on over all parts, so the bound is for
  // the whole series, not for one instance. Bytes are counted before they are written, so those
  // that would cross the bound do not reach the file.
  bool PartBytes(const char* data, std::size_t size, std::string* error) override {
    received_ += static_cast<double>(size);
    if (received_ > bound_.maxBytes) {
      *error = FormatText("%s: the series runs over the %s allowed (%s)", url_.c_str(),
                          FormatBytes(bound_.maxBytes).c_str(), bound_.words.c_str());
      return false;
    }
    if (std::fwrite(data, 1, size, file_) != size) {
      *error = FormatText("cannot write %s: %s", path_.c_str(), ErrorText(errno).c_str());
      return false;
    }
    return true;
  }

  // fclose writes out what stdio still buffers, so a full disk may show only here. The path is
  // listed only after that has worked, which keeps unfinished instances out of *files.
  bool EndPart(std::string* error) override {
    const bool closed = Close();
    if (!closed) {
      *error = FormatText("cannot write %s: %s", path_.c_str(), ErrorText(errno).c_str());
      return false;
    }
    files_->push_back(path_);
    return true;
  }

  double received() const { return received_; }

 private:
  // Clears file_ even when closing fails, since a FILE must not be closed twice; the destructor
  // can then call this at any time.
  bool Close() {
    if (file_ == nullptr) {
      return true;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
  }

  std::string url_;
  const RetrieveBound& bound_;
  const std::function<std::string()>& nextFile_;
  std::vector<std::string>* files_;
  // Open only between BeginPart and EndPart, or until the destructor when a part breaks off.
  std::FILE* file_ = nullptr;
  std::string path_;
  double received_ = 0.0;
};

// "retrieving: 12 instances, 6.3 MiB", redrawn in place on a terminal.
class RetrievalLine {
 public:
  // Without a terminal nothing is drawn, so the control characters do not land in a log.
  explicit RetrievalLine(bool shown) : shown_(shown && ::isatty(STDERR_FILENO) == 1) {}
  // Goes back to the start of the line and erases it, so that whatever is printed next starts on a
  // clean line. Nothing is sent if nothing was drawn.
  ~RetrievalLine() {
    if (drawn_) {
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    }
  }
  RetrievalLine(const RetrievalLine&) = delete;
  RetrievalLine& operator=(const RetrievalLine&) = delete;
  void Show(std::size_t instances, double bytes) {
    const long long step = static_cast<long long>(bytes / (1 << 20));
    // Called for each piece of data that arrives, so it redraws only when the instance count or
    // the whole MiB changes: going from 6.3 to 6.8 MiB draws nothing, reaching 7.0 does. The first
    // call draws in any case.
    if (!shown_ || (drawn_ && step == lastStep_ && instances == lastInstances_)) {
      return;
    }
    drawn_ = true;
    lastStep_ = step;
    lastInstances_ = instances;
    std::fprintf(stderr, "\rretrieving: %zu instances, %s", instances, FormatBytes(bytes).c_str());
    std::fflush(stderr);
  }

 private:
  bool shown_;
  bool drawn_ = false;
  long long lastStep_ = -1;
  std::size_t lastInstances_ = 0;
};

}  // namespace

// Puts the address back together for messages. It can differ from what was typed: the scheme is in
// lower case, and doubled or trailing slashes are gone.
std::string DicomWebAddress::Url() const {
  std::string url = origin + root;
  if (!study.empty()) {
    url += "/studies/" + study;
  }
  if (!series.empty()) {
    url += "/series/" + series;
  }
  return url;
}

bool IsDicomWebUrl(const std::string& input) {
  const std::string lower = Lower(input.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Checks the URL from left to right and fills *address only when all of it passes. The later
// requests rely on this: they join the study and the series into paths without escaping them.
bool ParseDicomWebUrl(const std::string& url, DicomWebAddress* address, std::string* error) {
  const std::size_t scheme = url.find("://");
  const std::string name = scheme == std::string::npos ? std::string() : Lower(url.substr(0, scheme));
  if (name != "http" && name != "https") {
    *error = FormatText("\"%s\" is not an http:// or https:// URL", url.c_str());
    return false;
  }
  if (url.find_first_of("?# ") != std::string::npos) {
    *error = FormatText(
        "the URL %s holds a query, a fragment or a space; give the DICOMweb root, a study "
        "or a series",
        url.c_str());
    return false;
  }
  const std::size_t hostStart = scheme + 3;
  // With no slash after the host, find gives npos and min turns it into the URL's end, which
  // leaves the path empty.
  const std::size_t pathStart = std::min(url.find('/', hostStart), url.size());
  const std::string host = url.substr(hostStart, pathStart - hostStart);
  // This message leaves the URL out, so it does not repeat the password.
  if (host.find('@') != std::string::npos) {
    *error = FormatText(
        "the URL holds a user name or password; give them in MPR_DICOMWEB_USER and "
        "MPR_DICOMWEB_PASSWORD (or a token in MPR_DICOMWEB_TOKEN), never on the command line");
    return false;
  }
  if (host.empty() || host.front() == ':') {
    *error = FormatText("the URL %s names no host", url.c_str());
    return false;
  }
  std::vector<std::string> parts;
  std::size_t at = pathStart;
  // at stands on a slash at each turn. Empty pieces are dropped, so "/dicom//studies/" gives
  // "dicom" and "studies".
  while (at < url.size()) {
    const std::size_t next = std::min(url.find('/', at + 1), url.size());
    const std::string part = url.substr(at + 1, next - at - 1);
    if (!part.empty()) {
      parts.push_back(part);
    }
    at = next;
  }
  DicomWebAddress found;
  found.origin = name + "://" + host;
  std::size_t rootParts = parts.size();
  // The last "studies" names the study; a root may itself hold the word.
  for (std::size_t i = parts.size(); i-- > 0;) {
    // Searching from the end, "studies" counts only if it is last, has one part after it, or is
    // followed by a UID, "series" and another part. In "/studies/web/studies/1.2/series/3.4" the
    // match is at index 2 of 6 parts, so the root is "/studies/web". With no match the whole path
    // is the root.
    if (parts[i] == "studies" && (parts.size() - i == 1 || parts.size() - i == 2 ||
                                  (parts.size() - i == 4 && parts[i + 2] == "series"))) {
      rootParts = i;
      break;
    }
  }
  for (std::size_t i = 0; i < rootParts; ++i) {
    found.root += "/" + parts[i];
  }
  // Counted from "studies" itself: the study is one part on, and the series three, past the word
  // "series".
  if (rootParts + 1 < parts.size()) {
    found.study = parts[rootParts + 1];
  }
  if (rootParts + 3 < parts.size()) {
    found.series = parts[rootParts + 3];
  }
  if ((!found.study.empty() && !IsUid(found.study)) || (!found.series.empty() && !IsUid(found.series))) {
    *error = FormatText("the URL %s names a study or series by something other than a UID (digits and dots)",
                        url.c_str());
    return false;
  }
  *address = std::move(found);
  return true;
}

// One search for the studies, then one more for each study found. Any failed search fails the
// whole call and leaves *found untouched, so a listing is never silently short of a study whose
// search failed.
bool FindRemoteSeries(const DicomWebAddress& address, std::vector<RemoteSeries>* found, std::string* error) {
  const std::unique_ptr<httplib::Client> client = MakeClient(address);
  Json studies;
  std::string path = PathOf(address, "/studies?") + kStudyFields;
  if (!address.study.empty()) {
    path += "&StudyInstanceUID=" + address.study;
  }
  if (!Search(*client, address, path, &studies, error)) {
    return false;
  }
  std::vector<RemoteSeries> all;
  for (const Json& item : studies) {
    RemoteSeries study;
    study.studyUid = Value(item, "0020000D");
    study.patientName = Value(item, "00100010");
    study.patientId = Value(item, "00100020");
    study.studyDate = Value(item, "00080020");
    study.studyDescription = Value(item, "00081030");
    // A study without a proper UID is passed over, as its series could not be asked for.
    if (IsUid(study.studyUid) && !StudySeries(*client, address, study, &all, error)) {
      return false;
    }
  }
  // Studies by date, then UID, whatever order the server keeps: the numbers
  // a listing gives must pick the same series the next time.
  std::stable_sort(all.begin(), all.end(), [](const RemoteSeries& a, const RemoteSeries& b) {
    // DICOM writes dates as YYYYMMDD, so comparing them as text puts them in time order. The sort
    // has to be stable: it keeps the series of one study in the number order that StudySeries gave
    // them.
    return a.studyDate != b.studyDate ? a.studyDate < b.studyDate : a.studyUid < b.studyUid;
  });
  // An empty list is an error only when the address names a study; a server that holds nothing is
  // a valid answer.
  if (!address.study.empty() && all.empty()) {
    *error = FormatText("%s: the server holds no such %s", address.Url().c_str(),
                        address.series.empty() ? "study (or it has no series)" : "series");
    return false;
  }
  *found = std::move(all);
  return true;
}

// The address has to name both a study and a series, as both go straight into the path. After a
// failure *files still lists the instances completed before it, and removing them is left to the
// caller.
bool RetrieveSeries(const DicomWebAddress& address, const RetrieveBound& bound,
                    const std::function<std::string()>& nextFile, std::vector<std::string>* files,
                    std::string* error) {
  const std::unique_ptr<httplib::Client> client = MakeClient(address);
  const std::string url = address.Url();
  const std::string path = PathOf(address, "/studies/" + address.study + "/series/" + address.series);
  files->clear();
  // Declared before reader, which holds a pointer to it, so that the reader is destroyed first.
  FileSink sink(url, bound, nextFile, files);
  std::unique_ptr<MultipartReader> reader;
  std::string refusal;
  RetrievalLine line(bound.progress);
  const httplib::Headers headers = {{"Accept", "multipart/related; type=\"application/dicom\""}};
  const httplib::Result result = client->Get(
      path, headers,
      [&](const httplib::Response& response) {
        if (response.status != 200) {
          refusal = StatusReason(url, response);
          return false;
        }
        // A body that says beforehand it is larger than allowed is not read.
        const std::string length = response.get_header_value("Content-Length");
        // Without the header this check is passed over, and FileSink's running count alone
        // enforces the bound.
        if (!length.empty() && std::strtod(length.c_str(), nullptr) > bound.maxBytes) {
          refusal = FormatText("%s: the answer is %s long, more than the %s allowed (%s)", url.c_str(),
                               FormatBytes(std::strtod(length.c_str(), nullptr)).c_str(),
                               FormatBytes(bound.maxBytes).c_str(), bound.words.c_str());
          return false;
        }
        std::string boundary, type, reason;
        if (!ParseMultipartType(response.get_header_value("Content-Type"), &boundary, &type, &reason)) {
          refusal = url + ": the answer is no multipart/related list of instances: " + reason;
          return false;
        }
        // The type parameter may be missing; BeginPart checks each part's own type in any case.
        if (!type.empty() && type != "application/dicom") {
          refusal = FormatText("%s: the answer's parts are \"%s\", not application/dicom", url.c_str(),
                               OneLine(type).c_str());
          return false;
        }
        // Made only once the headers have passed. httplib hands over the body after this handler
        // has returned true, so the next handler can use reader without a test.
        reader = std::make_unique<MultipartReader>(boundary, &sink);
        return true;
      },
      [&](const char* data, std::size_t size) {
        if (!reader->Feed(data, size)) {
          // Messages that start with the URL or with "cannot", as FileSink's do, are taken as they
          // are; others get the URL put in front.
          refusal = reader->error().rfind(url, 0) == 0 || reader->error().rfind("cannot", 0) == 0
                        ? reader->error()
                        : url + ": " + reader->error();
          return false;
        }
        line.Show(files->size(), sink.received());
        return true;
      });
  // As in Search, the handlers' own reason goes before httplib's error for the request they
  // stopped.
  if (!refusal.empty()) {
    *error = refusal;
    return false;
  }
  if (!result) {
    *error = TransportReason(url, result.error());
    return false;
  }
  if (reader == nullptr) {
    *error = url + ": the answer is empty";
    return false;
  }
  if (!reader->Finish()) {
    *error = url + ": " + reader->error();
    return false;
  }
  // A well-formed answer can still hold no parts; without this check it would pass as a successful
  // download of nothing.
  if (files->empty()) {
    *error = url + ": the answer holds no instance";
    return false;
  }
  return true;
}

std::string DicomWebClientVersion() { return std::string("cpp-httplib ") + CPPHTTPLIB_VERSION; }

}  // namespace mpr::series
