#pragma once
// One-shot POSTs for the report client: each call makes and releases its own libcurl handle,
// so any number of report threads may post at once. They only carry bytes; the caller judges
// the result code and reads the answer.
#include <cstddef>
#include <string>

// Result code of HttpPost and HttpPostWithCaFile when no handle could be made.
constexpr int kHttpPostNoHandle = 2;

// A non-empty trace prints the headers and data that pass (CurlDebugTrace). json 1 sends the
// body as JSON; otherwise libcurl's default form content type. Both time-outs are timeout
// seconds. The answer body is appended to response. Answers libcurl's result code.
int HttpPost(const char* trace, const std::string& url, const std::string& body,
             std::string& response, int json, unsigned timeout);
// The usage reports' bound: 3 s to connect and 3 s in all.
constexpr long kReportTimeoutMs = 3000;
// The form post of the usage reports; TLS peer and host are verified against caFile when one
// is given, else against the system's bundle. Tests on a loaded machine give a longer bound.
int HttpPostWithCaFile(const char* trace, const std::string& url, const std::string& body,
                       std::string& response, const char* caFile,
                       long timeoutMs = kReportTimeoutMs);

// libcurl's debug callback: headers and data in and out, each behind its prefix, to stdout.
int CurlDebugTrace(void* handle, int type, char* data, std::size_t size, void* userData);
// libcurl's write callback: appends to the std::string behind text and answers the bytes it
// took (size * count); without text or data it answers a wrong count, which aborts the transfer.
std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* text);
