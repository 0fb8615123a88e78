// fake-iphone MEDIA_FOLDER [--trust trusted|pending|denied|locked|forgotten]
// Runs the tests' fake iPhone until Ctrl-C and prints the USBMUXD_SOCKET_ADDRESS to use, so that
// the helpers and the backend can be tried by hand without a phone:
//   USBMUXD_SOCKET_ADDRESS=UNIX:/tmp/fake-iphone-XXXXXX/usbmuxd bin/PlimberAFCImport list --timeout 5 --limit 10
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fake_iphone.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fputs("usage: fake-iphone MEDIA_FOLDER [--trust trusted|pending|denied|locked|forgotten]\n", stderr);
    return 2;
  }
  fake_iphone::FakeIphoneOptions options;
  if (argc == 4) {
    const std::string trust = argv[3];
    if (trust == "pending") options.trust = fake_iphone::Trust::dialog_pending;
    if (trust == "denied") options.trust = fake_iphone::Trust::denied;
    if (trust == "locked") options.trust = fake_iphone::Trust::passcode_locked;
    if (trust == "forgotten") {
      options.trust = fake_iphone::Trust::forgotten;
      options.trusted_on_attempt = 1;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  fake_iphone::FakeIphone phone(argv[1], options);
  std::printf("USBMUXD_SOCKET_ADDRESS=%s\n", phone.socket_address().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
