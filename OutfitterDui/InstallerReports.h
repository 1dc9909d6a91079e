#pragma once
// The installer's set-up of the process's usage-report client: its own channel code, and the
// configuration row's report address and platform id.

// channelCode: from the installer's file name; an empty one leaves the client's own code.
// reportAddress: the row's ActionReportUrl, null without a row (the client then keeps its
// built-in address and the platform id stays 0).
void SetUpInstallerReports(const char* channelCode, const char* reportAddress, int platId);
