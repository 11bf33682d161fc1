// uConfigLocal: `TConfigLocal`, typed access to the instance's INI file
// (SvcVelumarServidor.ini in the instance folder). It holds what the server needs before
// it can reach the database (TCP port, write and read servers with their scrambled
// passwords, the debug and forced-restart switches, version-check keys) and also the keys
// of the point-of-sale client, which shares the file's layout. Every getter reads the
// file anew and every setter writes it at once, so an edit of the file takes effect at
// the next read; the platform's INI access serialises writers process-wide.
//
// Accessor names follow the key: text keys take an "S" (GetSServidorGravacao), integer
// and boolean keys none (GetDatasnapPortaTCP, GetModoDebug); keys of the sections BPe,
// Terminal, PAFBPe, ProxyBPE and Sitef, whose names alone say little, carry the section
// before an underscore (GetSPAFBPe_Certificado, GetTerminal_Id, GetSitef_QRCodePinPad).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/KaConfig.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"

class TConfigLocal : public TKaConfig {
public:
    // The file need not exist: reads give the defaults, the first write creates it.
    explicit TConfigLocal(const std::string& fileName);
    ~TConfigLocal() override;

    platform::IniFile& Ini() const { return *FIni; }

    // Named values of TKaConfig live in section "Usuario:" + the process's user name.
    std::string ReadText(const std::string& name, const std::string& def) const override;
    void WriteText(const std::string& name, const std::string& value) override;
    std::string UsuarioSection() const;

    // ---- Keys the server reads (section "ConfigPadrao") ----
    int GetDatasnapPortaTCP() const;
    void SetDatasnapPortaTCP(int value);
    std::string GetSServidorGravacao() const;
    void SetSServidorGravacao(const std::string& value);
    std::string GetSBancoGravacao() const;
    void SetSBancoGravacao(const std::string& value);
    int GetPortaGravacao() const;
    void SetPortaGravacao(int value);
    std::string GetSUsuarioGravacao() const;
    void SetSUsuarioGravacao(const std::string& value);
    // Stored scrambled; the getter returns the plain password.
    std::string GetSSenhaGravacao() const;
    void SetSSenhaGravacao(const std::string& value);
    std::string GetSServidorLeitura() const;
    void SetSServidorLeitura(const std::string& value);
    std::string GetSBancoLeitura() const;
    void SetSBancoLeitura(const std::string& value);
    int GetPortaLeitura() const;
    void SetPortaLeitura(int value);
    std::string GetSUsuarioLeitura() const;
    void SetSUsuarioLeitura(const std::string& value);
    std::string GetSSenhaLeitura() const;
    void SetSSenhaLeitura(const std::string& value);
    // The write (read) connection's five keys as one value, so whoever writes the INI
    // (the program's configure step, test and benchmark harnesses) and the server that
    // reads it name the keys in one place.
    platform::ConnectionParams GetConexaoGravacao() const;
    void SetConexaoGravacao(const platform::ConnectionParams& value);
    platform::ConnectionParams GetConexaoLeitura() const;
    void SetConexaoLeitura(const platform::ConnectionParams& value);
    bool GetModoDebug() const;
    void SetModoDebug(bool value);
    bool GetReinicioForcado() const;
    void SetReinicioForcado(bool value);
    std::string GetSVersaoPDV() const;
    void SetSVersaoPDV(const std::string& value);
    std::string GetSVersaoNegada() const;
    void SetSVersaoNegada(const std::string& value);
    std::string GetSClientHostUpdate() const;
    void SetSClientHostUpdate(const std::string& value);
    bool GetExibeExcecaoUpdate() const;
    void SetExibeExcecaoUpdate(bool value);
    // True exactly when the stored integer is 1.
    bool GetBlocoXHomologacao() const;
    void SetBlocoXHomologacao(bool value);
    // The key the web platform's API v4 expects in its Authorization header (person
    // API, sales API v4: web payment status, travel insurance); a secret, never logged. Default kChaveAPIv4Padrao.
    std::string GetSChaveAPIv4() const;
    // Limits of the client-written searches of the search module: seconds a statement
    // may run in the database (default 5), rows it may return (default 100 000) and bytes
    // of values its answer may hold (default 8 MiB).
    int GetBuscaTempoMaximo() const;
    // Seconds a reference row the server holds (parameters, agencies and their states,
    // vehicle types, travel reasons, tax rates) may be older than the database's, when it
    // was changed other than through this server (default 30; 0: held for no time, every
    // read goes to the database). Read when the service starts.
    int GetReferenciaValidadeSegundos() const;
    int GetBuscaLimiteLinhas() const;
    int64_t GetBuscaLimiteBytes() const;
    // The search module's own database account (UsuarioBusca, SenhaBusca stored scrambled),
    // granted only what the search screens read; it reaches the read server. The search
    // is refused while no account is set.
    std::string GetSUsuarioBusca() const;
    void SetSUsuarioBusca(const std::string& value);
    std::string GetSSenhaBusca() const;
    void SetSSenhaBusca(const std::string& value);
    platform::ConnectionParams GetConexaoBusca() const;

    // ---- Keys of the point-of-sale client (the server never reads them) ----
    // Read from "ConfigPadrao", written under "DataSnapCONNECTION", as the client does.
    std::string GetSAtualizacaoServidor() const;
    void SetSAtualizacaoServidor(const std::string& value);
    int GetAtualizacaoPorta() const;
    void SetAtualizacaoPorta(int value);
    int GetDatasnapPortaHTTP() const;
    void SetDatasnapPortaHTTP(int value);
    int GetDLL() const;
    void SetDLL(int value);
    std::string GetSImpressoraECF() const;
    void SetSImpressoraECF(const std::string& value);
    std::string GetSHostECF() const;
    void SetSHostECF(const std::string& value);
    int GetPortaECF() const;
    void SetPortaECF(int value);
    std::string GetSHostUpdate() const;
    void SetSHostUpdate(const std::string& value);
    int GetIdConexao() const;
    void SetIdConexao(int value);
    int GetLimiteMaximoUsuarios() const;
    void SetLimiteMaximoUsuarios(int value);
    bool GetHabilitadoEstatisticaPDV() const;
    void SetHabilitadoEstatisticaPDV(bool value);
    bool GetConexaoIpFixo() const;
    void SetConexaoIpFixo(bool value);
    bool GetVRKAtualizado() const;
    void SetVRKAtualizado(bool value);
    bool GetPDVMaximizado() const;
    void SetPDVMaximizado(bool value);
    std::string GetSPath() const;
    void SetSPath(const std::string& value);
    std::string GetSDiretorioCDSParametro() const;
    void SetSDiretorioCDSParametro(const std::string& value);

    std::string GetSProxyEndereco() const;  // section "Servidor"
    void SetSProxyEndereco(const std::string& value);

    // Section "DataSnapCONNECTION".
    std::string GetSHostName() const;
    void SetSHostName(const std::string& value);
    std::string GetSHostName2() const;
    void SetSHostName2(const std::string& value);
    std::string GetSHostName3() const;
    void SetSHostName3(const std::string& value);
    int GetPort() const;
    void SetPort(int value);
    int GetPorta2() const;
    void SetPorta2(int value);
    int GetPorta3() const;
    void SetPorta3(int value);
    std::string GetSUserName() const;
    void SetSUserName(const std::string& value);
    // Stored as two upper-case hexadecimal digits per byte of the CP1252 text.
    std::string GetSPassword() const;
    void SetSPassword(const std::string& value);

    // Section "BPe". The agency is read from key "Agencia" and written to "BPeAgencia".
    std::string GetSBPe_Agencia() const;
    void SetSBPe_Agencia(const std::string& value);
    std::string GetSBPe_Impressora() const;
    void SetSBPe_Impressora(const std::string& value);
    bool GetBPe_Log() const;
    void SetBPe_Log(bool value);
    bool GetBPe_SalvarJSON() const;
    void SetBPe_SalvarJSON(bool value);
    bool GetBPe_SalvarXML() const;
    void SetBPe_SalvarXML(bool value);
    bool GetBPe_VisualizarImpressao() const;
    // Where the server writes its BP-e prints (PDF), relative to the instance folder.
    std::string GetBPe_PastaImpressos() const;
    void SetBPe_VisualizarImpressao(bool value);
    bool GetBPe_VisualizarMsg() const;
    void SetBPe_VisualizarMsg(bool value);
    int GetBPe_MetodoSSL() const;
    void SetBPe_MetodoSSL(int value);

    int GetTerminal_Id() const;  // section "Terminal"
    void SetTerminal_Id(int value);

    // Section "PAFBPe".
    std::string GetSPAFBPe_ArquivoKey() const;
    void SetSPAFBPe_ArquivoKey(const std::string& value);
    std::string GetSPAFBPe_Certificado() const;
    void SetSPAFBPe_Certificado(const std::string& value);
    std::string GetSPAFBPe_Empresa() const;
    void SetSPAFBPe_Empresa(const std::string& value);
    std::string GetSPAFBPe_LocalSalvarArquivos() const;
    void SetSPAFBPe_LocalSalvarArquivos(const std::string& value);

    // Section "ProxyBPE".
    bool GetProxyBPE_Ativo() const;
    void SetProxyBPE_Ativo(bool value);
    std::string GetSProxyBPE_Host() const;
    void SetSProxyBPE_Host(const std::string& value);
    std::string GetSProxyBPE_Login() const;
    void SetSProxyBPE_Login(const std::string& value);
    std::string GetSProxyBPE_Senha() const;
    void SetSProxyBPE_Senha(const std::string& value);
    int GetProxyBPE_Porta() const;
    void SetProxyBPE_Porta(int value);

    // Section "Sitef". QRCodePinPad is true by default and cached in FQRCodePinPad.
    bool GetSitef_QRCodePinPad() const;
    void SetSitef_QRCodePinPad(bool value);
    std::string GetSSitef_CNPJTef() const;
    void SetSSitef_CNPJTef(const std::string& value);
    std::string GetSSitef_CNPJLoja() const;
    void SetSSitef_CNPJLoja(const std::string& value);
    std::string GetSSitef_CodLoja() const;
    void SetSSitef_CodLoja(const std::string& value);
    std::string GetSSitef_ImpressoraCupom() const;
    void SetSSitef_ImpressoraCupom(const std::string& value);
    std::string GetSSitef_EnderecoIP() const;
    void SetSSitef_EnderecoIP(const std::string& value);
    std::string GetSSitef_ParametrosAdicionais() const;
    void SetSSitef_ParametrosAdicionais(const std::string& value);
    std::string GetSSitef_TerminalPDV() const;
    void SetSSitef_TerminalPDV(const std::string& value);
    bool GetSitef_LogHabilitado() const;
    void SetSitef_LogHabilitado(bool value);
    bool GetSitef_VizualizarImpressao() const;
    void SetSitef_VizualizarImpressao(bool value);

    // In memory only, not kept in the file.
    bool GetConexaoDataSnapNovo() const { return FConexaoDataSnapNovo; }
    void SetConexaoDataSnapNovo(bool value) { FConexaoDataSnapNovo = value; }
    // The last value of QRCodePinPad read or written.
    bool QRCodePinPadCache() const { return FQRCodePinPad; }

    // Default of ChaveAPIv4: 64 lower-case hexadecimal characters.
    static constexpr const char* kChaveAPIv4Padrao = "5f27d9a0c83b61e4f0a7d2c95b18e36a4d07f9c2e1b85a3604dc7f19a2b6e0d8";

    // Default of ClientHostUpdate and HostUpdate: the operator's update address.
    static constexpr const char* kEnderecoAtualizacaoPadrao = "http://localhost/update";

private:
    std::unique_ptr<platform::IniFile> FIni;
    std::atomic<bool> FConexaoDataSnapNovo{false};
    mutable std::atomic<bool> FQRCodePinPad{true};
    // The last value of PAFBPe Certificado read or written.
    mutable std::mutex FPAFBPe_CertificadoLock;
    mutable std::string FPAFBPe_Certificado;
};

// The INI file of this instance: the instance folder (ExeFolder) + "SvcVelumarServidor.ini".
std::string ConfigLocalFileName();

// The process-wide configuration, created on first use on ConfigLocalFileName(); the
// host sets the instance folder (SetExeFolder) before the first call.
TConfigLocal& ConfigLocal();
