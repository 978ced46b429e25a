// The DLL that the stand-in ffmpeg.exe imports, as FFmpeg's own programs import avutil-60.dll:
// it answers the version text, as av_version_info does. Deleting it from an installed bin folder
// makes ffmpeg.exe fail to start, as a damaged installation does.
//
// The text sits in a field of its own, padded with zeros to 32 bytes, so that make_archive.py can
// write another version into a copy of the DLL (a newer release, another copy on the machine).
extern "C" {
__declspec(dllexport) extern const char trovane_e2e_version[32];
const char trovane_e2e_version[32] = "n8.1-e2e";

__declspec(dllexport) const char* av_version_info() {
  return trovane_e2e_version;
}
}
