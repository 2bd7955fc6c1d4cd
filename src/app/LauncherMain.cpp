// `kelvaro`: hands a kelvaro:// URL to the running instance, or becomes the application.
#include "platform/urlevents/KelvaroLauncher.h"

int main(int argc, char** argv) {
    return KelvaroLauncher::run(argc, argv, KELVARO_APPLICATION_NAME, KELVARO_APPLICATION_FOLDER);
}
