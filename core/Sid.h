#pragma once
// The Battle.net packet identifiers the bot sends or handles, named as the protocol documents
// name them (SID_AUTH_INFO is Sid::AuthInfo).

#include <QtCore/QtGlobal>

namespace Sid {

enum : quint8 {
    Null = 0x00,                  // SID_NULL: keep-alive
    EnterChat = 0x0A,             // SID_ENTERCHAT
    JoinChannel = 0x0C,           // SID_JOINCHANNEL
    ChatCommand = 0x0E,           // SID_CHATCOMMAND
    ChatEvent = 0x0F,             // SID_CHATEVENT
    FloodDetected = 0x13,         // SID_FLOODDETECTED
    UdpPingResponse = 0x14,       // SID_UDPPINGRESPONSE
    MessageBox = 0x19,            // SID_MESSAGEBOX
    Ping = 0x25,                  // SID_PING
    ChangePassword = 0x31,        // SID_CHANGEPASSWORD
    LogonResponse2 = 0x3A,        // SID_LOGONRESPONSE2
    CreateAccount2 = 0x3D,        // SID_CREATEACCOUNT2
    AuthInfo = 0x50,              // SID_AUTH_INFO
    AuthCheck = 0x51,             // SID_AUTH_CHECK
    AuthAccountCreate = 0x52,     // SID_AUTH_ACCOUNTCREATE
    AuthAccountLogon = 0x53,      // SID_AUTH_ACCOUNTLOGON
    AuthAccountLogonProof = 0x54, // SID_AUTH_ACCOUNTLOGONPROOF
    AuthAccountChange = 0x55,     // SID_AUTH_ACCOUNTCHANGE
    AuthAccountChangeProof = 0x56, // SID_AUTH_ACCOUNTCHANGEPROOF
    AuthAccountUpgrade = 0x57,    // SID_AUTH_ACCOUNTUPGRADE
    SetEmail = 0x59,              // SID_SETEMAIL
    ResetPassword = 0x5A,         // SID_RESETPASSWORD
    ChangeEmail = 0x5B,           // SID_CHANGEEMAIL
};

} // namespace Sid
