#pragma once

#include <QString>
#include <QUrl>

namespace dorvask {

// The addresses outside the program that the information pages open: the product's web site,
// the maker's micro-blog and social-network pages, the store's review page and the editions
// for other devices. Each is a user default, empty until set, so no address is built in.
class ExternalLinks
{
public:
    ExternalLinks() = delete;

    // User-default keys.
    static constexpr char kWebSiteKey[] = "webSiteAddress";
    static constexpr char kMicroBlogKey[] = "microBlogAddress";
    static constexpr char kSocialNetworkKey[] = "socialNetworkAddress";
    // Review page templates with "APP_ID" where the store identifier goes, and the store
    // identifiers of the tablet and the phone editions.
    static constexpr char kReviewTemplateKey[] = "reviewAddressTemplate";
    static constexpr char kReviewTemplateOtherKey[] = "reviewAddressTemplateOther";
    static constexpr char kStoreIdentifierKey[] = "storeIdentifier";
    static constexpr char kStoreIdentifierOtherKey[] = "storeIdentifierOther";
    static constexpr char kPhoneEditionKey[] = "phoneEditionAddress";
    static constexpr char kTabletEditionKey[] = "tabletEditionAddress";
    static constexpr char kDesktopEditionKey[] = "desktopEditionAddress";

    // The address under the user-default key; empty when unset.
    [[nodiscard]] static QString address(const char* key);
    // The store's review page of this program: on a desktop the first template with the
    // second identifier.
    [[nodiscard]] static QString reviewAddress();
    // Whether open() would open the address: an http or https address with a host. A page
    // shows no row or button for an address that fails this, so nothing on it leads nowhere.
    [[nodiscard]] static bool canOpen(const QString& address);
    // Opens the address in the system's browser when canOpen(); false (and nothing opened)
    // otherwise.
    static bool open(const QString& address);
};

} // namespace dorvask
