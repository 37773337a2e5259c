#pragma once

#include "devstack/web/Http.h"
#include "devstack/web/WebData.h"

namespace devstack::web
{

// The web service's answers, one route per endpoint; every call comes from the server's one thread.
class WebService
{
public:
    // ownAddress: "http://HOST:PORT", the start of the beat addresses it hands out.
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

    bool hasToken (const Request&) const;
    std::vector<Invite>::iterator findInvite (const std::string& id);

    WebData data;
    std::string address;
};

} // namespace devstack::web
