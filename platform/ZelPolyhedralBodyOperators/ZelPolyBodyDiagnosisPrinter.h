#pragma once
// Readiness of a polyhedral body for import, and the print of what is not ready: faces
// whose triangles refer to missing points or repeat one, edges of fewer than two points,
// coordinates that are not finite.
#include <string>
#include <vector>

class ZelPolyBody;
class ZelTolerance;
class ZelSoftwareConfiguration;
class ZelNoxOutput;

// 0 when the body is ready; otherwise the number of problems found (a null body counts
// one). The flag, configuration and last argument are the host's options.
int ZelPolyIsZelBodyReady(const ZelPolyBody* iBody, const ZelTolerance& iTolerance, bool iFlag,
                          ZelSoftwareConfiguration* iConfig, void* iReserved);

class ZelPolyBodyDiagnosisPrinter {
 public:
  // One line per problem on ioOut.
  static void PrintAllErrors(const ZelPolyBody* iBody, ZelNoxOutput& ioOut);
  static std::vector<std::string> Problems(const ZelPolyBody* iBody);
};
