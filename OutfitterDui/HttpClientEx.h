#pragma once
// The installer's minimal HTTP GET: the body of a 200 answer within 5 seconds, else nothing.
// It fetches the published install size; one object per thread.
#include <cstddef>
#include <string>

class CHttpClientEx {
 public:
  CHttpClientEx() = default;
  virtual ~CHttpClientEx() = default;
  CHttpClientEx(const CHttpClientEx&) = delete;
  CHttpClientEx& operator=(const CHttpClientEx&) = delete;

  // The body of a 200 answer (redirects followed, certificates verified); empty otherwise.
  std::string Get(const char* url);
  // The transfer's write callback: appends size x count bytes; answers that count.
  std::size_t OnWrite(const char* data, std::size_t size, std::size_t count);

  // CA file every later request verifies against; empty: the system's bundle.
  static void SetCaBundle(const std::string& caFile);

 private:
  std::string mResponse;
};
