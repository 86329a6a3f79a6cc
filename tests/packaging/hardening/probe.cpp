// Calls libc's checked functions as the program does: copies and formats into fixed buffers of
// sizes only known when the program runs.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s", argc > 0 ? argv[0] : "probe");
    char copy[64];
    const std::size_t length = std::strlen(name) % sizeof copy;
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    std::printf("%s %d\n", copy, argc);
    return 0;
}
