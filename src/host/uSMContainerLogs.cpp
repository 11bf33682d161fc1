// uSMContainerLogs: the service object's log methods, kept because every module calls
// them on VelumarServidor; each forwards to the service's TServiceLogs (uLog).
#include "host/uSMContainer.h"

// Thin pass-through to the logger object: each method hands its arguments, unchanged and in the
// same order, to the method of the same name on FLogs and returns nothing. FLogs is not checked
// before use, so it must be set before the first log call. There is no try block either, so an
// exception raised by the logger reaches the code that asked for the log line.
void TVelumarServidor::LogServidor(const std::string& Texto) { FLogs->LogServidor(Texto); }
void TVelumarServidor::InserirLog(const std::string& Texto) { FLogs->InserirLog(Texto); }
void TVelumarServidor::LogBPeText(const std::string& sMsg, const std::string& sArquivo) {
    FLogs->LogBPeText(sMsg, sArquivo);
}
void TVelumarServidor::LogPrecificacao(const std::string& sMsg) { FLogs->LogPrecificacao(sMsg); }
void TVelumarServidor::LogGeradorDeLinkPagamento(const std::string& Texto) {
    FLogs->LogGeradorDeLinkPagamento(Texto);
}
void TVelumarServidor::LogTXT(const std::string& sTexto, const std::string& sArquivo) {
    FLogs->LogTXT(sTexto, sArquivo);
}
void TVelumarServidor::LogTarifaHorario(const std::string& sMsg) { FLogs->LogTarifaHorario(sMsg); }
void TVelumarServidor::LogBanco(const std::string& Sistema, const std::string& Operacao,
                                const std::string& Texto, const std::string& Mensagem,
                                int32_t Atualizado, int32_t Usuario_Id) {
    FLogs->LogBanco(Sistema, Operacao, Texto, Mensagem, Atualizado, Usuario_Id);
}
// The two history calls order their arguments differently: here the integers come last, as Tipo,
// Chave, Usuario, while LogHistorico starts with the user. Swapped int32_t arguments still
// compile.
void TVelumarServidor::LogHistoricoNew(const std::string& Operacao, const std::string& Entidade,
                                       const std::string& Atributo, const std::string& Valor,
                                       int32_t Tipo, int32_t Chave, int32_t Usuario) {
    FLogs->LogHistoricoNew(Operacao, Entidade, Atributo, Valor, Tipo, Chave, Usuario);
}
void TVelumarServidor::LogHistorico(int32_t pUsuario, const std::string& pEntidade,
                                    const std::string& pAtributo, int32_t pChave,
                                    TOperacaoLog pOperacao, const std::string& pValor) {
    FLogs->LogHistorico(pUsuario, pEntidade, pAtributo, pChave, pOperacao, pValor);
}
