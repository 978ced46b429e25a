// Setting a libcurl option where a refusal is a fault of the build, not of the network.
#pragma once

#include <curl/curl.h>

#include <stdexcept>
#include <string>

namespace install {

// Throws std::runtime_error when libcurl refuses the option.
template <typename T>
void set_option(CURL* curl, CURLoption option, T value) {
  const CURLcode code = curl_easy_setopt(curl, option, value);
  if (code != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl refused an option: ") + curl_easy_strerror(code));
  }
}

}  // namespace install
