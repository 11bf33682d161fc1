// uConfigLocal: the accessors of `TConfigLocal`, each one read or write of one key of
// the INI file, and the scrambled and hexadecimal password forms.
#include "host/uConfigLocal.h"

#include "base/KaScrambler.h"
#include "base/KaUtils.h"
#include "platform/core/Text.h"

namespace {

// These names are the section headers in the INI file, passed with a key literal by the accessors
// below. They are a file format rather than internal labels: after a rename here, values already
// stored under the old header are no longer found, and the getters hand back their defaults
// instead of reporting an error.
constexpr const char* kConfigPadrao = "ConfigPadrao";
constexpr const char* kDataSnapConnection = "DataSnapCONNECTION";
constexpr const char* kServidor = "Servidor";
constexpr const char* kBPe = "BPe";
constexpr const char* kTerminal = "Terminal";
constexpr const char* kPAFBPe = "PAFBPe";
constexpr const char* kProxyBPE = "ProxyBPE";
constexpr const char* kSitef = "Sitef";

// The scrambler works on the CP1252 bytes of the password (it converts both ways itself)
// and from the installation's starting key; the file holds its output, plain ASCII.
std::string DecodeSenha(const std::string& stored) { return DecodificarSenha(stored); }

// Inverse of DecodeSenha. Each SenhaXxx key in ConfigPadrao has to pass through this pair, once on
// the way in and once on the way out; text encoded twice, or written to the file in clear, does
// not come back from the getter as the password that was meant.
std::string EncodeSenha(const std::string& clear) { return CodificarSenha(clear); }

// Value of one hexadecimal digit in either letter case, or -1 for any other character; 'B' gives
// 'B' - 'A' + 10 = 11. The -1 lets HexToText tell a bad character from the digit 0.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Pairs of hexadecimal digits back into bytes; an odd last digit is dropped, and the
// bytes end at the first pair that is not hexadecimal.
std::string HexToText(const std::string& hex) {
    std::string bytes;
    // The test is written as i + 1 < size() rather than i < size() - 1 because size() is unsigned:
    // on an empty string the subtraction would wrap to a huge number and the loop would read past
    // the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        // Stopping here keeps the bytes decoded so far: "4A6FZZ41" yields the two bytes of "Jo",
        // and the valid pair after "ZZ" is not looked at.
        if (hi < 0 || lo < 0) break;
        // The first digit is the high half of the byte: "4A" gives 4 * 16 + 10 = 74, the letter J.
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    // The pairs encode CP1252 bytes while the program's strings are UTF-8, so the conversion has
    // to come after the whole byte string is built. The single byte E9 (é) becomes the two bytes
    // C3 A9.
    return platform::Cp1252ToUtf8(bytes);
}

// Inverse of HexToText, two digits for each CP1252 byte, so the result is always of even length.
// It writes upper-case letters, while HexDigit also accepts lower case, so a value edited by hand
// in either case can be read.
std::string TextToHex(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    // The unsigned type matters: with a signed char, a byte from 80 upwards would be negative, and
    // b >> 4 would index before the start of kDigits.
    for (unsigned char b : platform::Utf8ToCp1252(text)) {
        // For é, byte E9, the shift gives 14 and so 'E', and the mask on the next line gives 9 and
        // so '9'. The high half must go first, as HexToText multiplies the first digit by 16.
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0F]);
    }
    return hex;
}

// Short forms for the one-line accessors below.
std::string Str(const platform::IniFile& ini, const char* section, const char* key,
                const std::string& def) {
    // The helpers take the file by const reference. Inside a const getter *FIni is still a
    // non-const object, since a unique_ptr does not pass its constness on, so this parameter type
    // is what confines the getters that use them to read operations.
    return ini.ReadString(section, key, def);
}
int Int(const platform::IniFile& ini, const char* section, const char* key, int def) {
    return ini.ReadInteger(section, key, def);
}
// For flags whose default may be either value. Zero is false and any other integer is true, so 2
// counts as true here but as false in IsOne.
bool Bool(const platform::IniFile& ini, const char* section, const char* key, bool def) {
    return ini.ReadBool(section, key, def);
}
// Keys read as "true exactly when 1", not the platform's "any integer but 0".
bool IsOne(const platform::IniFile& ini, const char* section, const char* key) {
    // The fixed default of 0 makes an absent key false. A flag that must be true when absent
    // cannot use this helper, which is why GetSitef_QRCodePinPad does its own comparison with a
    // default of 1.
    return ini.ReadInteger(section, key, 0) == 1;
}

}  // namespace

// The file name is fixed for the life of the object; the accessors go through this one IniFile,
// which the object owns and which Ini() lends out by reference.
TConfigLocal::TConfigLocal(const std::string& fileName)
    : FIni(std::make_unique<platform::IniFile>(fileName)) {}

TConfigLocal::~TConfigLocal() = default;

// For a process running as "caixa" the section is "Usuario:caixa". Named values are therefore
// separate per account: what a program stores under one user is not found when the same
// installation runs under another.
std::string TConfigLocal::UsuarioSection() const { return "Usuario:" + WindowsUserName(); }

// Overrides the TKaConfig reader, so code that holds a TKaConfig reference ends up in this INI
// file. The name is used as the key unchanged, and def comes back when the user's section has no
// such key.
std::string TConfigLocal::ReadText(const std::string& name, const std::string& def) const {
    return FIni->ReadString(UsuarioSection(), name, def);
}

void TConfigLocal::WriteText(const std::string& name, const std::string& value) {
    FIni->WriteString(UsuarioSection(), name, value);
}

// ---- Keys the server reads ----

int TConfigLocal::GetDatasnapPortaTCP() const {
    // An absent port key reads as 0, here and in the other port getters. The caller gets no error,
    // so it has to treat 0 as "not configured" itself.
    return Int(*FIni, kConfigPadrao, "DatasnapPortaTCP", 0);
}
void TConfigLocal::SetDatasnapPortaTCP(int v) {
    FIni->WriteInteger(kConfigPadrao, "DatasnapPortaTCP", v);
}
std::string TConfigLocal::GetSServidorGravacao() const {
    return Str(*FIni, kConfigPadrao, "ServidorGravacao", "");
}
void TConfigLocal::SetSServidorGravacao(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "ServidorGravacao", v);
}
std::string TConfigLocal::GetSBancoGravacao() const {
    return Str(*FIni, kConfigPadrao, "BancoGravacao", "");
}
void TConfigLocal::SetSBancoGravacao(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "BancoGravacao", v);
}
int TConfigLocal::GetPortaGravacao() const { return Int(*FIni, kConfigPadrao, "PortaGravacao", 0); }
void TConfigLocal::SetPortaGravacao(int v) {
    FIni->WriteInteger(kConfigPadrao, "PortaGravacao", v);
}
std::string TConfigLocal::GetSUsuarioGravacao() const {
    return Str(*FIni, kConfigPadrao, "UsuarioGravacao", "");
}
void TConfigLocal::SetSUsuarioGravacao(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "UsuarioGravacao", v);
}
// Reads the stored text first and then unscrambles it, so the result is the clear password and
// should be handled as such by whoever receives it. The file itself keeps the scrambled form.
std::string TConfigLocal::GetSSenhaGravacao() const {
    return DecodeSenha(Str(*FIni, kConfigPadrao, "SenhaGravacao", ""));
}
void TConfigLocal::SetSSenhaGravacao(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "SenhaGravacao", EncodeSenha(v));
}
std::string TConfigLocal::GetSServidorLeitura() const {
    return Str(*FIni, kConfigPadrao, "ServidorLeitura", "");
}
void TConfigLocal::SetSServidorLeitura(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "ServidorLeitura", v);
}
std::string TConfigLocal::GetSBancoLeitura() const {
    return Str(*FIni, kConfigPadrao, "BancoLeitura", "");
}
void TConfigLocal::SetSBancoLeitura(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "BancoLeitura", v);
}
int TConfigLocal::GetPortaLeitura() const { return Int(*FIni, kConfigPadrao, "PortaLeitura", 0); }
void TConfigLocal::SetPortaLeitura(int v) { FIni->WriteInteger(kConfigPadrao, "PortaLeitura", v); }
std::string TConfigLocal::GetSUsuarioLeitura() const {
    return Str(*FIni, kConfigPadrao, "UsuarioLeitura", "");
}
void TConfigLocal::SetSUsuarioLeitura(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "UsuarioLeitura", v);
}
std::string TConfigLocal::GetSSenhaLeitura() const {
    return DecodeSenha(Str(*FIni, kConfigPadrao, "SenhaLeitura", ""));
}
void TConfigLocal::SetSSenhaLeitura(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "SenhaLeitura", EncodeSenha(v));
}
// Built from the individual getters, so the password arrives already unscrambled and absent keys
// show up as an empty text or port 0. Any other field of ConnectionParams keeps the value its
// construction gave it.
platform::ConnectionParams TConfigLocal::GetConexaoGravacao() const {
    platform::ConnectionParams p;
    p.Server = GetSServidorGravacao();
    // The file access works with int while the structure holds an unsigned port;
    // SetConexaoGravacao makes the opposite cast.
    p.Port = unsigned(GetPortaGravacao());
    p.Database = GetSBancoGravacao();
    p.UserName = GetSUsuarioGravacao();
    p.Password = GetSSenhaGravacao();
    return p;
}
// Expects the password in clear, because SetSSenhaGravacao scrambles it. Passing on a value from
// GetConexaoGravacao is right, whereas passing the raw text of the INI key would scramble it a
// second time. The five keys are written one after another, each with its own write.
void TConfigLocal::SetConexaoGravacao(const platform::ConnectionParams& p) {
    SetSServidorGravacao(p.Server);
    SetPortaGravacao(int(p.Port));
    SetSBancoGravacao(p.Database);
    SetSUsuarioGravacao(p.UserName);
    SetSSenhaGravacao(p.Password);
}
// Counterpart of GetConexaoGravacao for the read server. The two sets of keys are independent:
// leaving the Leitura keys out does not make this fall back to the write server. GetConexaoBusca
// also starts from this result.
platform::ConnectionParams TConfigLocal::GetConexaoLeitura() const {
    platform::ConnectionParams p;
    p.Server = GetSServidorLeitura();
    p.Port = unsigned(GetPortaLeitura());
    p.Database = GetSBancoLeitura();
    p.UserName = GetSUsuarioLeitura();
    p.Password = GetSSenhaLeitura();
    return p;
}
// As with the write connection, the password is given in clear and scrambled by its own setter. A
// changed server, port or database here also moves the search connection, which takes these three
// from the read keys.
void TConfigLocal::SetConexaoLeitura(const platform::ConnectionParams& p) {
    SetSServidorLeitura(p.Server);
    SetPortaLeitura(int(p.Port));
    SetSBancoLeitura(p.Database);
    SetSUsuarioLeitura(p.UserName);
    SetSSenhaLeitura(p.Password);
}
// Read through Bool, so ModoDebug=2 switches it on, while the same 2 under BlocoXHomologacao reads
// as false because that getter uses IsOne.
bool TConfigLocal::GetModoDebug() const { return Bool(*FIni, kConfigPadrao, "ModoDebug", false); }
void TConfigLocal::SetModoDebug(bool v) { FIni->WriteBool(kConfigPadrao, "ModoDebug", v); }
bool TConfigLocal::GetReinicioForcado() const {
    return Bool(*FIni, kConfigPadrao, "ReinicioForcado", false);
}
void TConfigLocal::SetReinicioForcado(bool v) {
    FIni->WriteBool(kConfigPadrao, "ReinicioForcado", v);
}
std::string TConfigLocal::GetSVersaoPDV() const {
    return Str(*FIni, kConfigPadrao, "VersaoPDV", "");
}
void TConfigLocal::SetSVersaoPDV(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "VersaoPDV", v);
}
std::string TConfigLocal::GetSVersaoNegada() const {
    return Str(*FIni, kConfigPadrao, "VersaoNegada", "");
}
void TConfigLocal::SetSVersaoNegada(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "VersaoNegada", v);
}
// ClientHostUpdate and HostUpdate share a default but are separate keys, so setting one leaves the
// other at the default address.
std::string TConfigLocal::GetSClientHostUpdate() const {
    return Str(*FIni, kConfigPadrao, "ClientHostUpdate", kEnderecoAtualizacaoPadrao);
}
void TConfigLocal::SetSClientHostUpdate(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "ClientHostUpdate", v);
}
// Defaults to true, unlike the other flags read through Bool: an absent key leaves it on, and it
// takes an explicit 0 to turn it off.
bool TConfigLocal::GetExibeExcecaoUpdate() const {
    return Bool(*FIni, kConfigPadrao, "ExibeExcecaoUpdate", true);
}
void TConfigLocal::SetExibeExcecaoUpdate(bool v) {
    FIni->WriteBool(kConfigPadrao, "ExibeExcecaoUpdate", v);
}
bool TConfigLocal::GetBlocoXHomologacao() const {
    return IsOne(*FIni, kConfigPadrao, "BlocoXHomologacao");
}
// The getter accepts nothing but 1 as true, so reading back what was set depends on WriteBool
// storing true as 1. The same holds for the other setters whose getters use IsOne.
void TConfigLocal::SetBlocoXHomologacao(bool v) {
    FIni->WriteBool(kConfigPadrao, "BlocoXHomologacao", v);
}

// This key and the four numeric limits after it have no setter. They change by an edit of the
// file, or through Ini(), and fall back to the defaults given here.
std::string TConfigLocal::GetSChaveAPIv4() const {
    return Str(*FIni, kConfigPadrao, "ChaveAPIv4", kChaveAPIv4Padrao);
}
// The number is returned as it stands in the file, without a range check, and 0 is a meaningful
// value rather than "unset"; absence is what gives 30.
int TConfigLocal::GetReferenciaValidadeSegundos() const {
    return Int(*FIni, kConfigPadrao, "ReferenciaValidadeSegundos", 30);
}
int TConfigLocal::GetBuscaTempoMaximo() const {
    return Int(*FIni, kConfigPadrao, "BuscaTempoMaximo", 5);
}
int TConfigLocal::GetBuscaLimiteLinhas() const {
    return Int(*FIni, kConfigPadrao, "BuscaLimiteLinhas", 100000);
}
// The default is 8 * 1024 * 1024 = 8,388,608 bytes. The value is read as an int and widened
// afterwards, so the 64-bit return type spares callers overflow in their sums but does not extend
// the range the key can express.
int64_t TConfigLocal::GetBuscaLimiteBytes() const {
    return int64_t(Int(*FIni, kConfigPadrao, "BuscaLimiteBytes", 8 * 1024 * 1024));
}
std::string TConfigLocal::GetSUsuarioBusca() const { return Str(*FIni, kConfigPadrao, "UsuarioBusca", ""); }
void TConfigLocal::SetSUsuarioBusca(const std::string& v) { FIni->WriteString(kConfigPadrao, "UsuarioBusca", v); }
std::string TConfigLocal::GetSSenhaBusca() const {
    return DecodeSenha(Str(*FIni, kConfigPadrao, "SenhaBusca", ""));
}
void TConfigLocal::SetSSenhaBusca(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "SenhaBusca", EncodeSenha(v));
}
// Takes server, port and database from the read connection and replaces both credentials without
// condition. With no UsuarioBusca set, the user name comes out empty instead of staying that of
// the read account; keep it so, or searches would run with the read account's wider rights.
platform::ConnectionParams TConfigLocal::GetConexaoBusca() const {
    platform::ConnectionParams p = GetConexaoLeitura();
    p.UserName = GetSUsuarioBusca();
    p.Password = GetSSenhaBusca();
    return p;
}

// ---- Keys of the point-of-sale client ----

std::string TConfigLocal::GetSAtualizacaoServidor() const {
    return Str(*FIni, kConfigPadrao, "AtualizacaoServidor", "");
}
void TConfigLocal::SetSAtualizacaoServidor(const std::string& v) {
    FIni->WriteString(kDataSnapConnection, "AtualizacaoServidor", v);
}
int TConfigLocal::GetAtualizacaoPorta() const {
    return Int(*FIni, kConfigPadrao, "AtualizacaoPorta", 0);
}
void TConfigLocal::SetAtualizacaoPorta(int v) {
    FIni->WriteInteger(kDataSnapConnection, "AtualizacaoPorta", v);
}
int TConfigLocal::GetDatasnapPortaHTTP() const {
    return Int(*FIni, kConfigPadrao, "DatasnapPortaHTTP", 0);
}
void TConfigLocal::SetDatasnapPortaHTTP(int v) {
    FIni->WriteInteger(kConfigPadrao, "DatasnapPortaHTTP", v);
}
int TConfigLocal::GetDLL() const { return Int(*FIni, kConfigPadrao, "DLL", 0); }
void TConfigLocal::SetDLL(int v) { FIni->WriteInteger(kConfigPadrao, "DLL", v); }
std::string TConfigLocal::GetSImpressoraECF() const {
    return Str(*FIni, kConfigPadrao, "ImpressoraECF", "Daruma");
}
void TConfigLocal::SetSImpressoraECF(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "ImpressoraECF", v);
}
std::string TConfigLocal::GetSHostECF() const { return Str(*FIni, kConfigPadrao, "HostECF", ""); }
void TConfigLocal::SetSHostECF(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "HostECF", v);
}
int TConfigLocal::GetPortaECF() const { return Int(*FIni, kConfigPadrao, "PortaECF", 0); }
void TConfigLocal::SetPortaECF(int v) { FIni->WriteInteger(kConfigPadrao, "PortaECF", v); }
std::string TConfigLocal::GetSHostUpdate() const {
    return Str(*FIni, kConfigPadrao, "HostUpdate", kEnderecoAtualizacaoPadrao);
}
void TConfigLocal::SetSHostUpdate(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "HostUpdate", v);
}
int TConfigLocal::GetIdConexao() const { return Int(*FIni, kConfigPadrao, "IdConexao", 0); }
void TConfigLocal::SetIdConexao(int v) { FIni->WriteInteger(kConfigPadrao, "IdConexao", v); }
// An absent key gives 100, not 0, so a file without this key still states a limit.
int TConfigLocal::GetLimiteMaximoUsuarios() const {
    return Int(*FIni, kConfigPadrao, "LimiteMaximoUsuarios", 100);
}
void TConfigLocal::SetLimiteMaximoUsuarios(int v) {
    FIni->WriteInteger(kConfigPadrao, "LimiteMaximoUsuarios", v);
}
// Goes through Bool, whereas the three flags below (ConexaoIpFixo, VRKAtualizado, PDVMaximizado)
// go through IsOne. A stored 2 is therefore true here and false there.
bool TConfigLocal::GetHabilitadoEstatisticaPDV() const {
    return Bool(*FIni, kConfigPadrao, "HabilitadoEstatisticaPDV", false);
}
void TConfigLocal::SetHabilitadoEstatisticaPDV(bool v) {
    FIni->WriteBool(kConfigPadrao, "HabilitadoEstatisticaPDV", v);
}
bool TConfigLocal::GetConexaoIpFixo() const { return IsOne(*FIni, kConfigPadrao, "ConexaoIpFixo"); }
void TConfigLocal::SetConexaoIpFixo(bool v) { FIni->WriteBool(kConfigPadrao, "ConexaoIpFixo", v); }
bool TConfigLocal::GetVRKAtualizado() const { return IsOne(*FIni, kConfigPadrao, "VRKAtualizado"); }
void TConfigLocal::SetVRKAtualizado(bool v) { FIni->WriteBool(kConfigPadrao, "VRKAtualizado", v); }
bool TConfigLocal::GetPDVMaximizado() const { return IsOne(*FIni, kConfigPadrao, "PDVMaximizado"); }
void TConfigLocal::SetPDVMaximizado(bool v) { FIni->WriteBool(kConfigPadrao, "PDVMaximizado", v); }
std::string TConfigLocal::GetSPath() const { return Str(*FIni, kConfigPadrao, "Path", ""); }
void TConfigLocal::SetSPath(const std::string& v) { FIni->WriteString(kConfigPadrao, "Path", v); }
// The default is put together at each call from the current instance folder and is not written
// back to the file. The name is appended with no separator added, so it relies on ExeFolder()
// ending in one.
std::string TConfigLocal::GetSDiretorioCDSParametro() const {
    return Str(*FIni, kConfigPadrao, "DiretorioCDSParametro", ExeFolder() + "ParametroCache.cds");
}
void TConfigLocal::SetSDiretorioCDSParametro(const std::string& v) {
    FIni->WriteString(kConfigPadrao, "DiretorioCDSParametro", v);
}

std::string TConfigLocal::GetSProxyEndereco() const {
    return Str(*FIni, kServidor, "ProxyEndereco", "");
}
void TConfigLocal::SetSProxyEndereco(const std::string& v) {
    FIni->WriteString(kServidor, "ProxyEndereco", v);
}

std::string TConfigLocal::GetSHostName() const {
    return Str(*FIni, kDataSnapConnection, "HostName", "");
}
void TConfigLocal::SetSHostName(const std::string& v) {
    FIni->WriteString(kDataSnapConnection, "HostName", v);
}
std::string TConfigLocal::GetSHostName2() const {
    return Str(*FIni, kDataSnapConnection, "HostName2", "");
}
void TConfigLocal::SetSHostName2(const std::string& v) {
    FIni->WriteString(kDataSnapConnection, "HostName2", v);
}
std::string TConfigLocal::GetSHostName3() const {
    return Str(*FIni, kDataSnapConnection, "HostName3", "");
}
void TConfigLocal::SetSHostName3(const std::string& v) {
    FIni->WriteString(kDataSnapConnection, "HostName3", v);
}
// Port, Porta2 and Porta3 carry the same numbering as HostName, HostName2 and HostName3. The first
// key is spelled "Port" and the others "Porta"; the spelling is part of the shared file layout and
// has to stay.
int TConfigLocal::GetPort() const { return Int(*FIni, kDataSnapConnection, "Port", 0); }
void TConfigLocal::SetPort(int v) { FIni->WriteInteger(kDataSnapConnection, "Port", v); }
int TConfigLocal::GetPorta2() const { return Int(*FIni, kDataSnapConnection, "Porta2", 0); }
void TConfigLocal::SetPorta2(int v) { FIni->WriteInteger(kDataSnapConnection, "Porta2", v); }
int TConfigLocal::GetPorta3() const { return Int(*FIni, kDataSnapConnection, "Porta3", 0); }
void TConfigLocal::SetPorta3(int v) { FIni->WriteInteger(kDataSnapConnection, "Porta3", v); }
std::string TConfigLocal::GetSUserName() const {
    return Str(*FIni, kDataSnapConnection, "UserName", "");
}
void TConfigLocal::SetSUserName(const std::string& v) {
    FIni->WriteString(kDataSnapConnection, "UserName", v);
}
// This key uses the hexadecimal form, not the scrambler of the SenhaXxx keys. The two stored forms
// are not interchangeable, so a value copied from one kind of key to the other does not decode to
// the same password.
std::string TConfigLocal::GetSPassword() const {
    return HexToText(Str(*FIni, kDataSnapConnection, "Password", ""));
}
void TConfigLocal::SetSPassword(const std::string& v) {
    FIni->WriteString(kDataSnapConnection, "Password", TextToHex(v));
}

std::string TConfigLocal::GetSBPe_Agencia() const { return Str(*FIni, kBPe, "Agencia", ""); }
void TConfigLocal::SetSBPe_Agencia(const std::string& v) {
    FIni->WriteString(kBPe, "BPeAgencia", v);
}
std::string TConfigLocal::GetSBPe_Impressora() const { return Str(*FIni, kBPe, "Impressora", ""); }
void TConfigLocal::SetSBPe_Impressora(const std::string& v) {
    FIni->WriteString(kBPe, "Impressora", v);
}
// The BPe flags go through IsOne, so each is off until its key holds exactly 1.
bool TConfigLocal::GetBPe_Log() const { return IsOne(*FIni, kBPe, "Log"); }
void TConfigLocal::SetBPe_Log(bool v) { FIni->WriteBool(kBPe, "Log", v); }
bool TConfigLocal::GetBPe_SalvarJSON() const { return IsOne(*FIni, kBPe, "SalvarJSON"); }
void TConfigLocal::SetBPe_SalvarJSON(bool v) { FIni->WriteBool(kBPe, "SalvarJSON", v); }
bool TConfigLocal::GetBPe_SalvarXML() const { return IsOne(*FIni, kBPe, "SalvarXML"); }
void TConfigLocal::SetBPe_SalvarXML(bool v) { FIni->WriteBool(kBPe, "SalvarXML", v); }
bool TConfigLocal::GetBPe_VisualizarImpressao() const {
    return IsOne(*FIni, kBPe, "VisualizarImpressao");
}
void TConfigLocal::SetBPe_VisualizarImpressao(bool v) {
    FIni->WriteBool(kBPe, "VisualizarImpressao", v);
}
// The default ends in a slash, but a value from the file is returned exactly as written, with none
// added. The key has no setter.
std::string TConfigLocal::GetBPe_PastaImpressos() const {
    return Str(*FIni, kBPe, "PastaImpressos", "Impressos/");
}
bool TConfigLocal::GetBPe_VisualizarMsg() const { return IsOne(*FIni, kBPe, "VisualizarMsg"); }
void TConfigLocal::SetBPe_VisualizarMsg(bool v) { FIni->WriteBool(kBPe, "VisualizarMsg", v); }
int TConfigLocal::GetBPe_MetodoSSL() const { return Int(*FIni, kBPe, "MetodoSSL", 0); }
void TConfigLocal::SetBPe_MetodoSSL(int v) { FIni->WriteInteger(kBPe, "MetodoSSL", v); }

int TConfigLocal::GetTerminal_Id() const { return Int(*FIni, kTerminal, "Id", 0); }
void TConfigLocal::SetTerminal_Id(int v) { FIni->WriteInteger(kTerminal, "Id", v); }

std::string TConfigLocal::GetSPAFBPe_ArquivoKey() const {
    return Str(*FIni, kPAFBPe, "ArquivoKey", "");
}
void TConfigLocal::SetSPAFBPe_ArquivoKey(const std::string& v) {
    FIni->WriteString(kPAFBPe, "ArquivoKey", v);
}
// Reads the file before taking the lock, so the mutex covers just the string copy and no thread
// waits on another's file access. The lock is needed although the method is const: two concurrent
// getters both assign the mutable member. The caller gets the local value, not the shared one.
std::string TConfigLocal::GetSPAFBPe_Certificado() const {
    std::string value = Str(*FIni, kPAFBPe, "Certificado", "");
    std::lock_guard lock(FPAFBPe_CertificadoLock);
    FPAFBPe_Certificado = value;
    return value;
}
// The file is written first and the member follows, so if the write throws, the member still holds
// the previous value.
void TConfigLocal::SetSPAFBPe_Certificado(const std::string& v) {
    FIni->WriteString(kPAFBPe, "Certificado", v);
    std::lock_guard lock(FPAFBPe_CertificadoLock);
    FPAFBPe_Certificado = v;
}
// Kept as text because the leading zeros count: read as an integer, "00053" would become 53.
std::string TConfigLocal::GetSPAFBPe_Empresa() const {
    return Str(*FIni, kPAFBPe, "Empresa", "00053");
}
void TConfigLocal::SetSPAFBPe_Empresa(const std::string& v) {
    FIni->WriteString(kPAFBPe, "Empresa", v);
}
// The default is the instance folder itself, looked up at each call, so it follows the folder the
// host has set.
std::string TConfigLocal::GetSPAFBPe_LocalSalvarArquivos() const {
    return Str(*FIni, kPAFBPe, "LocalSalvarArquivos", ExeFolder());
}
void TConfigLocal::SetSPAFBPe_LocalSalvarArquivos(const std::string& v) {
    FIni->WriteString(kPAFBPe, "LocalSalvarArquivos", v);
}

bool TConfigLocal::GetProxyBPE_Ativo() const { return IsOne(*FIni, kProxyBPE, "Ativo"); }
void TConfigLocal::SetProxyBPE_Ativo(bool v) { FIni->WriteBool(kProxyBPE, "Ativo", v); }
std::string TConfigLocal::GetSProxyBPE_Host() const { return Str(*FIni, kProxyBPE, "Host", ""); }
void TConfigLocal::SetSProxyBPE_Host(const std::string& v) {
    FIni->WriteString(kProxyBPE, "Host", v);
}
std::string TConfigLocal::GetSProxyBPE_Login() const { return Str(*FIni, kProxyBPE, "Login", ""); }
void TConfigLocal::SetSProxyBPE_Login(const std::string& v) {
    FIni->WriteString(kProxyBPE, "Login", v);
}
std::string TConfigLocal::GetSProxyBPE_Senha() const { return Str(*FIni, kProxyBPE, "Senha", ""); }
void TConfigLocal::SetSProxyBPE_Senha(const std::string& v) {
    FIni->WriteString(kProxyBPE, "Senha", v);
}
int TConfigLocal::GetProxyBPE_Porta() const { return Int(*FIni, kProxyBPE, "Porta", 0); }
void TConfigLocal::SetProxyBPE_Porta(int v) { FIni->WriteInteger(kProxyBPE, "Porta", v); }

// Absent gives true, 1 gives true, and 0 or any other integer such as 2 gives false. Each read
// also refreshes FQRCodePinPad, which QRCodePinPadCache() returns without touching the file; until
// the first read or write that cache holds its initial true. The member is atomic and mutable so
// that concurrent const reads may update it.
bool TConfigLocal::GetSitef_QRCodePinPad() const {
    bool value = FIni->ReadInteger(kSitef, "QRCodePinPad", 1) == 1;
    FQRCodePinPad = value;
    return value;
}
// Updates the cache after the file, so QRCodePinPadCache() does not report a value whose write
// threw.
void TConfigLocal::SetSitef_QRCodePinPad(bool v) {
    FIni->WriteBool(kSitef, "QRCodePinPad", v);
    FQRCodePinPad = v;
}
// CNPJ numbers are handled as text: their 14 positions do not fit a 32-bit int, and a leading zero
// has to survive.
std::string TConfigLocal::GetSSitef_CNPJTef() const { return Str(*FIni, kSitef, "CNPJTef", ""); }
void TConfigLocal::SetSSitef_CNPJTef(const std::string& v) {
    FIni->WriteString(kSitef, "CNPJTef", v);
}
std::string TConfigLocal::GetSSitef_CNPJLoja() const { return Str(*FIni, kSitef, "CNPJLoja", ""); }
void TConfigLocal::SetSSitef_CNPJLoja(const std::string& v) {
    FIni->WriteString(kSitef, "CNPJLoja", v);
}
std::string TConfigLocal::GetSSitef_CodLoja() const { return Str(*FIni, kSitef, "CodLoja", ""); }
void TConfigLocal::SetSSitef_CodLoja(const std::string& v) {
    FIni->WriteString(kSitef, "CodLoja", v);
}
std::string TConfigLocal::GetSSitef_ImpressoraCupom() const {
    return Str(*FIni, kSitef, "ImpressoraCupom", "");
}
void TConfigLocal::SetSSitef_ImpressoraCupom(const std::string& v) {
    FIni->WriteString(kSitef, "ImpressoraCupom", v);
}
std::string TConfigLocal::GetSSitef_EnderecoIP() const {
    return Str(*FIni, kSitef, "EnderecoIP", "");
}
void TConfigLocal::SetSSitef_EnderecoIP(const std::string& v) {
    FIni->WriteString(kSitef, "EnderecoIP", v);
}
std::string TConfigLocal::GetSSitef_ParametrosAdicionais() const {
    return Str(*FIni, kSitef, "ParametrosAdicionais", "");
}
void TConfigLocal::SetSSitef_ParametrosAdicionais(const std::string& v) {
    FIni->WriteString(kSitef, "ParametrosAdicionais", v);
}
std::string TConfigLocal::GetSSitef_TerminalPDV() const {
    return Str(*FIni, kSitef, "TerminalPDV", "");
}
void TConfigLocal::SetSSitef_TerminalPDV(const std::string& v) {
    FIni->WriteString(kSitef, "TerminalPDV", v);
}
bool TConfigLocal::GetSitef_LogHabilitado() const { return IsOne(*FIni, kSitef, "LogHabilitado"); }
void TConfigLocal::SetSitef_LogHabilitado(bool v) { FIni->WriteBool(kSitef, "LogHabilitado", v); }
// Read through Bool, unlike LogHabilitado just above, so a 2 is true here and false there. The key
// is spelled with a "z", while section BPe has "VisualizarImpressao" with an "s"; changing either
// would leave values in existing files unread.
bool TConfigLocal::GetSitef_VizualizarImpressao() const {
    return Bool(*FIni, kSitef, "VizualizarImpressao", false);
}
void TConfigLocal::SetSitef_VizualizarImpressao(bool v) {
    FIni->WriteBool(kSitef, "VizualizarImpressao", v);
}

// Computed from the instance folder at each call, again without adding a separator. ConfigLocal()
// uses the result once, so a later change of folder alters what this returns but not the file the
// shared object works on.
std::string ConfigLocalFileName() { return ExeFolder() + "SvcVelumarServidor.ini"; }

// Returns a reference to the one shared object, which the static owns; callers must not delete it.
// The first call fixes the file path, whereas defaults built on ExeFolder(), such as that of
// DiretorioCDSParametro, are worked out anew at each read.
TConfigLocal& ConfigLocal() {
    // Function-static: created once, thread-safely, on the first call.
    static TConfigLocal instance(ConfigLocalFileName());
    return instance;
}
