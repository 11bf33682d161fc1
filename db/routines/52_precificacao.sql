-- Stand-ins of the pricing routines, written from the contracts the pricing module relies
-- on: parameters in order and the result columns it reads. Routines that answer a list
-- leave it in a temporary table of their own name on the calling connection.

DELIMITER //

-- The space type of every seat of a trip's layout, in seat order: the trip's own row, else
-- the layout's, else "Normal". Left in the temporary table and also returned.
DROP PROCEDURE IF EXISTS VRK.Proc_ConsPrecificacaoPoltronaTipo //
CREATE PROCEDURE VRK.Proc_ConsPrecificacaoPoltronaTipo(IN pViagem_Id INT, IN pSeccionamento_Id_Embarque INT)
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsPrecificacaoPoltronaTipo;
  CREATE TEMPORARY TABLE Proc_ConsPrecificacaoPoltronaTipo (
    Poltrona INT NOT NULL,
    Tipo VARCHAR(30) NOT NULL
  );
  INSERT INTO Proc_ConsPrecificacaoPoltronaTipo (Poltrona, Tipo)
    SELECT i.Numero,
           COALESCE((SELECT e.Tipo FROM VRK.PrecificacaoPoltronaEspaco e
                      WHERE e.Poltrona = i.Numero
                        AND (e.Viagem_Id = v.Id OR (e.Viagem_Id IS NULL AND e.MapaPoltrona_Id = v.MapaPoltrona_Id))
                      ORDER BY e.Viagem_Id IS NULL, e.Id LIMIT 1), 'Normal')
      FROM VRK.Viagem v
      JOIN VRK.MapaPoltronaItem i ON i.MapaPoltrona_Id = v.MapaPoltrona_Id
     WHERE v.Id = pViagem_Id
     GROUP BY i.Numero
     ORDER BY i.Numero;
  SELECT Poltrona, Tipo FROM Proc_ConsPrecificacaoPoltronaTipo ORDER BY Poltrona;
END //

-- The space type of one seat of a trip, as the list above names it (NULL for a seat the
-- trip's layout does not have).
DROP FUNCTION IF EXISTS VRK.Func_ConsPrecificacaoPoltronaTipo //
CREATE FUNCTION VRK.Func_ConsPrecificacaoPoltronaTipo(pViagem_Id INT, pSeccionamento_Id_Embarque INT, pPoltrona INT)
RETURNS VARCHAR(30) READS SQL DATA
BEGIN
  DECLARE vTipo VARCHAR(30) DEFAULT NULL;
  SELECT COALESCE((SELECT e.Tipo FROM VRK.PrecificacaoPoltronaEspaco e
                    WHERE e.Poltrona = i.Numero
                      AND (e.Viagem_Id = v.Id OR (e.Viagem_Id IS NULL AND e.MapaPoltrona_Id = v.MapaPoltrona_Id))
                    ORDER BY e.Viagem_Id IS NULL, e.Id LIMIT 1), 'Normal')
    INTO vTipo
    FROM VRK.Viagem v
    JOIN VRK.MapaPoltronaItem i ON i.MapaPoltrona_Id = v.MapaPoltrona_Id
   WHERE v.Id = pViagem_Id AND i.Numero = pPoltrona
   LIMIT 1;
  RETURN vTipo;
END //

-- Whether an own pricing rule prices the stretch (the same choice as Proc_ConsPrecificacao):
-- 1 or NULL.
DROP FUNCTION IF EXISTS VRK.Func_ConsPrecificacaoAtiva //
CREATE FUNCTION VRK.Func_ConsPrecificacaoAtiva(
  pVendaData DATE, pViagemData DATE, pOrigem_Id INT, pDestino_Id INT, pEmbarque_Id INT, pDesembarque_Id INT,
  pAgencia_Id INT, pLinha_Id INT, pHorario_Id INT, pViagem_Id INT, pCategoria_Id INT, pCanalVenda VARCHAR(30))
RETURNS INT READS SQL DATA
BEGIN
  IF EXISTS (SELECT 1 FROM VRK.PrecificacaoRegra
              WHERE Ativo = 1 AND Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id
                AND (Viagem_Id IS NULL OR Viagem_Id = pViagem_Id)
                AND (Categoria_Id IS NULL OR Categoria_Id = pCategoria_Id)) THEN
    RETURN 1;
  END IF;
  RETURN NULL;
END //

-- Whether a rule of the outside service prices the stretch: 1 or NULL.
DROP FUNCTION IF EXISTS VRK.Func_ConsPrecificacaoZozididoz //
CREATE FUNCTION VRK.Func_ConsPrecificacaoZozididoz(
  pVendaData DATE, pViagemData DATE, pOrigem_Id INT, pDestino_Id INT, pEmbarque_Id INT, pDesembarque_Id INT,
  pAgencia_Id INT, pLinha_Id INT, pHorario_Id INT, pCategoria_Id INT, pCanalVenda VARCHAR(30))
RETURNS INT READS SQL DATA
BEGIN
  IF EXISTS (SELECT 1 FROM VRK.PrecificacaoZozididoz
              WHERE Ativo = 1 AND Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id
                AND (Linha_Id IS NULL OR Linha_Id = pLinha_Id)
                AND (Horario_Id IS NULL OR Horario_Id = pHorario_Id)) THEN
    RETURN 1;
  END IF;
  RETURN NULL;
END //

-- The outside service's rule of the stretch (a schedule's own rule first), with whether it
-- is restricted to listed seats or to occupancy classes; no row without a rule.
DROP PROCEDURE IF EXISTS VRK.Proc_ConsPrecificacaoZozididoz //
CREATE PROCEDURE VRK.Proc_ConsPrecificacaoZozididoz(
  IN pVendaData DATE, IN pViagemData DATE, IN pLinha_Id INT, IN pHorario_Id INT, IN pViagem_Id INT,
  IN pOrigem_Id INT, IN pDestino_Id INT, IN pEmbarque_Id INT, IN pDesembarque_Id INT, IN pCategoria_Id INT,
  IN pAgencia_Id INT, IN pFuncionario_Id INT)
BEGIN
  SELECT Id, ExisteRegraDePoltrona, ExisteRegraDeAproveitamento, pHorario_Id AS Param_Horario_Id
    FROM VRK.PrecificacaoZozididoz
   WHERE Ativo = 1 AND Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id
     AND (Linha_Id IS NULL OR Linha_Id = pLinha_Id)
     AND (Horario_Id IS NULL OR Horario_Id = pHorario_Id)
   ORDER BY Horario_Id IS NULL, Id LIMIT 1;
END //

-- The occupancy class of every seat of a trip on a stretch (mlAprovOtimo, mlAprovBom,
-- mlAprovMedio, mlAprovMinimo; mlLivre for a seat without one), left in the temporary
-- table.
DROP PROCEDURE IF EXISTS VRK.Proc_ConsAproveitamentoPoltrona2 //
CREATE PROCEDURE VRK.Proc_ConsAproveitamentoPoltrona2(IN pViagem_Id INT, IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10))
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsAproveitamentoPoltrona2;
  CREATE TEMPORARY TABLE Proc_ConsAproveitamentoPoltrona2 (
    Poltrona INT NOT NULL,
    Classificacao VARCHAR(20) NOT NULL,
    KEY IX_Poltrona (Poltrona)
  );
  INSERT INTO Proc_ConsAproveitamentoPoltrona2 (Poltrona, Classificacao)
    SELECT i.Numero,
           COALESCE((SELECT a.Classificacao FROM VRK.ViagemAproveitamentoPoltrona a
                      WHERE a.Viagem_Id = v.Id AND a.Poltrona = i.Numero ORDER BY a.Id LIMIT 1), 'mlLivre')
      FROM VRK.Viagem v
      JOIN VRK.MapaPoltronaItem i ON i.MapaPoltrona_Id = v.MapaPoltrona_Id
     WHERE v.Id = pViagem_Id
     GROUP BY i.Numero;
END //

DELIMITER ;
