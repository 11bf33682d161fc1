// uSMAtualizacao: `TSMAtualizacao` (registration DSAtualizacao), the update module older
// point-of-sale clients call, and the update-folder routines it shares with the version
// services of `TSMPrincipal`. The update folder is "Update/" in the instance folder; every
// file name a caller sends is reduced to a plain name inside it before anything is read,
// so no call can reach a file elsewhere on the server. Files travel as a packed
// parameter list holding one blob input parameter "UPDATE", which the client unpacks
// with the platform's matching routine.
//
// Unlike the principal module's checks, the legacy `VersaoDisponivel` compares the
// update folder's client executable with the caller's version part by part (major,
// minor, release, build): joining the digits into one number would make 2.0.1.0 older
// than 2.0.0.350.
#pragma once

#include <string>

#include "base/KaNumbers.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

// ---- Update folder, shared with TSMPrincipal ----

// The instance folder + "Update/".
std::string PastaAtualizacao();
// The last component of a client's path, whichever separator it uses
// ("C:\PDV\VRK_Cliente.exe" -> "VRK_Cliente.exe").
std::string NomeArquivoCliente(const std::string& caminho);
// The name with its extension replaced ("a.exe" -> "a.zip"; "" -> ".zip").
std::string TrocarExtensao(const std::string& nome, const std::string& extensao);
// The full path of a file of the update folder. Raises "Nome de arquivo inválido ..."
// for an empty name, ".", "..", a name with a path separator, a drive or a NUL.
std::string CaminhoArquivoAtualizacao(const std::string& nome);
// Packed parameters: [["UPDATE", <bytes>, 15 (blob), 1 (input), 0, 0, 0]]. A missing or
// unreadable file raises the file-open error (class "EFOpenError").
platform::Variant PacoteArquivoAtualizacao(const std::string& nome);
// The version the server holds of a client file: the file's version resource when the
// path lies inside the instance folder, otherwise 0.0.0.0 (a caller's path never makes
// the server read elsewhere).
FileVersion VersaoArquivoServidor(const std::string& caminho);
// True when the update folder has a file named like the client's file with a newer
// version than the server's own copy (see VersaoArquivoServidor).
bool VersaoMaisNovaNaPasta(const std::string& arquivoCliente);

// Texts of the legacy version check.
inline constexpr const char* kVersaoRecusada = "2.0.0.3";
inline constexpr const char* kMsgVersaoRecusada =
    "Favor entrar em contato com o suporte. Versão desatualizada!!!";
inline constexpr const char* kArquivoClienteLegado = "VRK_Cliente.exe";
inline constexpr const char* kMsgNenhumaAtualizacao = "Nenhuma atualização disponível";
inline constexpr const char* kMsgSistemaAtualizado = "Sistema atualizado";

// The legacy answer for a client at version `cliente` when the update folder's client
// executable has version `arquivo`.
std::string RespostaVersaoLegada(FileVersion arquivo, FileVersion cliente);

// ---- Texts and seals of the principal module's version services (uSMPrincipalAtualizacao) ----

// The manual-update instructions VersaoDisponivel raises, with the installer's address
// built from the update server's address.
std::string MensagemAtualizacaoManual(const std::string& enderecoAtualizacao);
// The seal of a queued workstation command: MD5 of the command followed by the number
// shared with the agent (INI "SeloKaWinCmd"), as 32 upper-case hexadecimal digits.
std::string SeloKaWinCmd(const std::string& Comando);

class TSMAtualizacao : public platform::rpc::ServerModule {
public:
    platform::Variant EnviarArquivo();
    platform::Variant EnviarAtualizacao();
    platform::Variant EnviarNovaVersao(std::string Arq);
    bool VerificarVersao(std::string Arquivo);
    std::string VersaoDisponivel(std::string Arquivo);

    static void Publish(platform::rpc::MethodTable<TSMAtualizacao>& t);

private:
    std::string FArquivo;  // the client file of the session, read by EnviarAtualizacao
    std::string FPasta;    // kept as the clients expect it set; nothing reads it
};
