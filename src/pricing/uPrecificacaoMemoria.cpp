// uPrecificacaoMemoria: the calculation memory of a sold ticket (see uPrecificacaoMemoria.h).
#include "pricing/uPrecificacaoMemoria.h"

#include "host/uDonoVenda.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

using platform::Query;

bool TPrecificacaoMemoria::GravarMemoriaDeCalculoRemoto(int32_t iPassagem_Id, int32_t iPrecificacao_Id,
                                                        Currency dTarifaPraticada, Currency dTarifaPrecificada,
                                                        const std::string& sTexto) {
    // A memory under an id that names no ticket yet would be the ticket's that later takes
    // that id, whichever agency sells it.
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL("SELECT 1 FROM DaROD.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception("Operação recusada: a passagem informada não existe.");
    q.Close();
    VerificarPassagemDoPrincipal(*Gravacao(), iPassagem_Id);
    return GravarMemoriaDeCalculo(iPassagem_Id, iPrecificacao_Id, dTarifaPraticada, dTarifaPrecificada, sTexto);
}

bool TPrecificacaoMemoria::GravarMemoriaDeCalculo(int32_t iPassagem_Id, int32_t iPrecificacao_Id,
                                                  Currency dTarifaPraticada, Currency dTarifaPrecificada,
                                                  const std::string& sTexto) {
    try {
        Query q;
        q.SetConnection(Gravacao());
        q.SetSQL(
            "INSERT INTO DaROD.MSGPA50MemoriaCalculo (MSGPA50_Id, Precificacao_Id, TarifaPraticada, "
            "TarifaPrecificada, MemoriaCalculo) VALUES  (:MSGPA50_Id, :Precificacao_Id, :TarifaPraticada, "
            ":TarifaPrecificada, :MemoriaCalculo); ");
        q.ParamByName("MSGPA50_Id").SetAsInteger(iPassagem_Id);
        q.ParamByName("Precificacao_Id").SetAsInteger(iPrecificacao_Id);
        q.ParamByName("TarifaPraticada").SetAsCurrency(dTarifaPraticada);
        q.ParamByName("TarifaPrecificada").SetAsCurrency(dTarifaPrecificada);
        q.ParamByName("MemoriaCalculo").SetAsString(sTexto);
        q.ExecSQL();
        return true;
    } catch (const std::exception& e) {
        // A lost lock goes up as it is: the recording that writes this runs its round again.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao gravar memória de cálculo precificação! " + platform::MessageOf(e));
    }
}

