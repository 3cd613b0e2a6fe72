// An encryption library whose exports answer as ZV_FAKE_ENCRYPT says:
// "zero" makes every export answer 0, anything else answers fixed texts.
// fakeReleases() tells how often release was called.
#include <cstdlib>
#include <cstring>

namespace {
int g_releases = 0;
char g_text[64];

bool failing()
{
    const char *mode = std::getenv("ZV_FAKE_ENCRYPT");
    return mode && std::strcmp(mode, "zero") == 0;
}

int answer(const char *text, char **out)
{
    if (failing())
        return 0;
    std::strncpy(g_text, text, sizeof g_text - 1);
    *out = g_text;
    return 7;
}
} // namespace

extern "C" {
int fakeReleases()
{
    return g_releases;
}
void release(int)
{
    ++g_releases;
}
int Getip(const char *, char **out)
{
    return answer("10.1.2.3", out);
}
int dirtostr(const char *, const char *, char **out)
{
    return answer("cGFja2Vk", out);
}
int strtodir(const char *, const char *, const char *)
{
    return failing() ? 0 : 1;
}
int addapptofirwal(const char *, const char *, int)
{
    return failing() ? 0 : 1;
}
}
