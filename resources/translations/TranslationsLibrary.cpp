// The compiled strings tables are linked in as Qt resources of this library, which
// needs at least one object file of its own to carry them.
namespace dorvask {
int translationsLibraryAnchor = 0;
} // namespace dorvask
