#pragma once

#include "devstack/web/Accounts.h"
#include "devstack/web/CannedAnswers.h"
#include "devstack/web/CloudStore.h"
#include "devstack/web/Http.h"
#include "devstack/web/WebData.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace devstack::web
{

// The web service's answers, one route per endpoint; every call comes from the server's one thread.
class WebService
{
public:
    // ownAddress: "http://HOST:PORT", the start of the beat and upload addresses it hands out.
    WebService (WebData data, std::string ownAddress);

    Response answer (Request request);

private:
    struct Route;
    static const Route routes[];

    Response booth (const Request&);
    Response beatFile (const Request&);
    Response listInvites (const Request&);
    Response answerInvite (const Request&);
    Response stopInvites (const Request&);
    Response offerTakeUpload (const Request&);
    Response receiveTake (const Request&);
    Response takeDone (const Request&);

    Response startDeviceSignIn (const Request&);
    Response pollDeviceSignIn (const Request&);
    Response deviceConfirmationPage (const Request&);
    Response confirmDevice (const Request&);
    Response me (const Request&);
    Response signOut (const Request&);
    Response cannedAnswer (const Request&);
    Response revokeTokens (const Request&);

    Response cloudTakes (const Request&);
    Response cloudFiles (const Request&);
    Response offerCloudUpload (const Request&);
    Response cloudUploadDone (const Request&);
    Response offerCloudDownload (const Request&);
    Response deleteCloudFile (const Request&);
    Response cutDownloads (const Request&);
    Response cutDownload (const Request&);
    Response moveCloudTake (const Request&);
    Response deleteElsewhere (const Request&);

    bool hasToken (const Request&) const;
    std::string bearerToken (const Request&) const;
    std::vector<Invite>::iterator findInvite (const std::string& id);

    // A take upload the service offered an address for, by the address's last piece.
    struct TakeUpload
    {
        juce::String code, name;
        juce::int64 size = 0;
    };

    WebData data;
    std::string address;
    Accounts accounts;
    CannedAnswers canned;
    CloudStore cloud;
    std::map<std::string, TakeUpload> offeredUploads;
    std::set<std::pair<juce::String, juce::String>> receivedTakes;   // code, name
    int uploadsOffered = 0;
};

} // namespace devstack::web
