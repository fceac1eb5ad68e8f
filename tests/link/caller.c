/* A C caller of JxLPRSDK linked through its import library: it builds only
 * when the import library resolves the stdcall names callers reference, and
 * it runs only when the DLL exports the names the import library imports. */
#include <stdio.h>
#include <string.h>

#include "JxLPRSDK.h"

int main(void)
{
    char version[16];
    memset(version, 0, sizeof version);
    if (JxLPRClient_Setup() != 1)
        return 1;
    if (JxLPRClient_ReadSDKVersion(version, (int)sizeof version) != 1 || strcmp(version, "V4.0.2-20210729") != 0)
        return 2;
    if (JxLPRClient_ReadSDKVersion(version, 15) != 0)
        return 3;
    JxLPRLoadInfo("admin", "admin");
    JxLPRClient_Cleanup();
    printf("caller ok: %s\n", version);
    return 0;
}
