// A stand-in launcher for the self-update tests: "wait" says "ready", then "alive" once its
// input closes, so a test can keep one running while its file is replaced; anything else
// answers "ok".
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "wait") {
    std::cout << "ok" << std::endl;
    return 0;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  std::cout << "alive" << std::endl;
  return 0;
}
