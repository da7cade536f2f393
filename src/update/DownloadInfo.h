#pragma once
// One planned download, for callers that keep lists of them (the download
// diagnostic screen). No operation of OrvFileDownloader reads it.

#include <string>

struct DownloadInfo {
  bool finished = false;
  std::string url;
  std::string path;  // target file
  std::string md5;   // expected digest
};
